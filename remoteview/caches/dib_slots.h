// Helpers shared by the orders that fill and draw DIB slots.
#pragma once

#include <cstdint>
#include <memory>

#include "gdi/device_context.h"
#include "gdi/surface.h"
#include "remoteview/caches/bitmap_caches.h"

namespace zel::remoteview {

class ViewSession;

// The slot for a slot number of an order, or null outside the cache.
DibSlot* dibSlot(ViewSession& session, uint32_t number);

// A picture of the slot as a surface (its section, or a DIB section made from
// the block), for drawing from it; null when the slot holds nothing.
std::shared_ptr<gdi::Surface> dibSurface(ViewSession& session, DibSlot& slot);

// Allocates a slot's block: the header and colour table in `slot.info` and
// `bitsBytes` of bits, counted against the budget. False (slot left empty)
// when the budget or memory refuses.
bool allocateDibBlock(ViewSession& session, DibSlot& slot, uint64_t bitsBytes);

// Makes the slot's DIB section from its header and colour table, counted
// against the budget; false (no section) when it cannot be made.
bool makeDibSection(ViewSession& session, DibSlot& slot);
// Gives the slot's section the slot's colour table again.
void syncSectionColours(DibSlot& slot);

// Applies the order's clip rectangle (left and right -1: none) to `dc`,
// reduced by `shift`.
void applyOrderClip(gdi::DeviceContext& dc, int16_t left, int16_t top, int16_t right,
                    int16_t bottom, gdi::Point shift);

}  // namespace zel::remoteview
