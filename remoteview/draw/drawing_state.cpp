/*
 * Resets brush slots and drawing objects, maps mix modes to raster operations, applies drawing
 * attributes to a device context, and saves and restores a context around an order. SavedDc
 * captures each attribute in its constructor and puts each back in its destructor, so an order
 * that changes the context leaves it as it found it.
 */
#include "remoteview/draw/drawing_state.h"

namespace zel::remoteview {

void BrushSlot::clear() {
  brush.reset();
  style = 0;
  colour = 0;
  hatch = 0;
  origin = 0;
  lastOrigin = gdi::Point{};
  patternBytes.release();
}

void DrawingState::release() {
  for (BrushSlot& slot : brushes)
    slot.clear();
  brushSelected = false;
  linePen.reset();
  pen.reset();
  extendedPens = {};
  fillBrush.reset();
  fillColour = 0;
}

const std::shared_ptr<gdi::Surface>& DrawingState::placeholderBitmap() {
  // Made on first use and kept afterwards, so every spare context shares one placeholder.
  if (!placeholder_) placeholder_ = gdi::Surface::createMonochrome(1, 1);
  return placeholder_;
}

uint32_t mixModeRop(int mixMode) {
  static constexpr uint32_t kRops[16] = {
      0x000042, 0x0500A9, 0x0A0329, 0x0F0001, 0x500325, 0x550009, 0x5A0049, 0x5F00E9,
      0xA000C9, 0xA50065, 0xAA0029, 0xAF0229, 0xF00021, 0xF50225, 0xFA0089, 0xFF0062,
  };
  // Values outside 1..16 fall back to 13, so mode 0 gives kRops[12] and mode 16 gives kRops[15].
  if (mixMode < 1 || mixMode > 16) mixMode = 13;
  return kRops[mixMode - 1];
}

void applyAttributes(gdi::DeviceContext& dc, const DrawingAttributes& a, bool mix) {
  dc.setTextColor(a.textColour);
  dc.setBkColor(a.bkColour);
  dc.setBkMode(a.bkMode);
  if (mix) dc.setRop2(a.mixMode);
}

SavedDc::SavedDc(gdi::DeviceContext& dc)
    : dc_(dc),
      brush_(dc.brush()),
      pen_(dc.pen()),
      clip_(dc.clip()),
      text_(dc.textColor()),
      bk_(dc.bkColor()),
      bkMode_(dc.bkMode()),
      rop2_(dc.rop2()),
      fillMode_(dc.fillMode()),
      brushOrigin_(dc.brushOrigin()),
      position_(dc.currentPosition()) {}

SavedDc::~SavedDc() {
  dc_.selectBrush(brush_);
  dc_.selectPen(pen_);
  dc_.setClip(clip_);
  dc_.setTextColor(text_);
  dc_.setBkColor(bk_);
  dc_.setBkMode(bkMode_);
  dc_.setRop2(int(rop2_));
  dc_.setFillMode(fillMode_);
  dc_.setBrushOrigin(brushOrigin_);
  dc_.setCurrentPosition(position_);
}

}  // namespace zel::remoteview
