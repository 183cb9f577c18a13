#include "remoteview/caches/dib_slots.h"

#include "gdi/dib_io.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {

DibSlot* dibSlot(ViewSession& s, uint32_t number) {
  return number < uint32_t(kDibSlots) ? &s.caches.dib[number] : nullptr;
}

std::shared_ptr<gdi::Surface> dibSurface(ViewSession&, DibSlot& slot) {
  if (slot.section) return slot.section;
  if (!slot.present) return nullptr;
  gdi::DibHeader h = slot.info.header;
  if (h.compression != gdi::Compression::Rgb && h.compression != gdi::Compression::BitFields) {
    return nullptr;
  }
  auto surface = gdi::Surface::createDib(h, slot.info.colors);
  if (!surface) return nullptr;
  const size_t n = std::min(surface->bitsSize(), slot.bits.size());
  std::copy_n(slot.bits.begin(), n, surface->bits());
  return surface;
}

bool allocateDibBlock(ViewSession& s, DibSlot& slot, uint64_t bitsBytes) {
  const uint64_t block = gdi::kDibHeaderBytes + slot.info.colors.size() * 4 + bitsBytes;
  if (bitsBytes > gdi::kMaxSurfaceBytes || !slot.blockBytes.acquire(s.caches.budget, block)) {
    return false;
  }
  slot.bits.assign(size_t(bitsBytes), 0);
  slot.present = true;
  ++slot.generation;
  return true;
}

void applyOrderClip(gdi::DeviceContext& dc, int16_t left, int16_t top, int16_t right,
                    int16_t bottom, gdi::Point shift) {
  if (left == -1 && right == -1) {
    dc.setClip(std::nullopt);
    return;
  }
  dc.setClip(gdi::Rect{left, top, right, bottom}.offset(-shift.x, -shift.y));
}

}  // namespace zel::remoteview
