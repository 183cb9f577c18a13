/*
 * Selects a brush slot into a device context for one object's lifetime and undoes it on
 * destruction. Out-of-range slots, empty slots and a second selection while
 * DrawingState::brushSelected is set all select nothing. Only a successful selection sets
 * previous_, and the destructor restores state only in that case.
 */
#include "remoteview/draw/brush_selection.h"

#include <cstdint>

#include "remoteview/session/view_session.h"

namespace zel::remoteview {

gdi::Point brushOrigin(uint8_t originByte, const DrawPass& pass) {
  // Origin byte 0x35 with shift (2, 1) gives (5 - 2, 3 - 1) = (3, 2).
  return gdi::Point{(originByte & 0x0F) - pass.shift.x, (originByte >> 4) - pass.shift.y};
}

BrushSelection::BrushSelection(ViewSession& s, gdi::DeviceContext& dc, uint8_t slot,
                               const DrawPass& pass)
    : session_(s), dc_(dc) {
  if (slot >= kBrushSlots) return;
  DrawingState& d = s.drawing;
  if (d.brushSelected) {
    s.trace(1, "Selected the brush twice before deselecting: %d, dc: 0x%x", slot,
            unsigned(reinterpret_cast<uintptr_t>(&dc)));
    return;
  }
  BrushSlot& b = d.brushes[slot];
  if (!b.brush) {
    s.trace(1, "Tried to select a brush that doesn't exist: %d", slot);
    return;
  }
  const gdi::Point origin = brushOrigin(b.origin, pass);
  if (origin != b.lastOrigin) b.lastOrigin = origin;
  previousOrigin_ = dc.brushOrigin();
  if (origin.x != 0 || origin.y != 0) dc.setBrushOrigin(origin);
  previous_ = dc.selectBrush(b.brush);
  slot_ = slot;
  d.brushSelected = true;
}

BrushSelection::~BrushSelection() {
  if (!previous_) return;
  dc_.selectBrush(previous_);
  const BrushSlot& b = session_.drawing.brushes[size_t(slot_)];
  // lastOrigin equals the origin the constructor used, so the old origin is put back only when the
  // constructor changed it.
  if (b.lastOrigin.x != 0 || b.lastOrigin.y != 0) dc_.setBrushOrigin(previousOrigin_);
  session_.drawing.brushSelected = false;
}

}  // namespace zel::remoteview
