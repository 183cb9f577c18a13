// Pens and drawing attributes: the current pen (111), the attributes of
// background mode, mix mode and colours (112), the line brush or line pen of
// horizontal lines and spans (122), and the extended pens of path strokes
// (186).
#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

int64_t pen(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  DrawingState& d = s.drawing;
  d.pen = gdi::Pen::create(o.u8(1), 1, s.colour.translate(o.u32(2)));
  return 0;
}

int64_t attributes(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  DrawingAttributes& a = s.drawing.attributes;
  // Other values leave the mode as it was, as setting them would.
  const uint8_t mode = o.u8(1);
  if (mode == 1 || mode == 2) a.bkMode = gdi::BkMode(mode);
  a.mixMode = o.i16(2);
  a.bkColour = s.colour.translate(o.u32(4));
  a.textColour = s.colour.translate(o.u32(8));
  return 0;
}

int64_t lineBrush(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  DrawingState& d = s.drawing;
  d.lineAttributes = d.attributes;
  d.lineBrush = o.u8(1);
  if (d.lineBrush == kNoBrush && d.pen) d.linePen = std::move(d.pen);
  return 0;
}

// The brush of an extended pen: solid, hollow or hatched (the agent's other
// brush kinds name objects of its own and cannot be sent this way).
std::shared_ptr<gdi::Brush> penBrush(int style, gdi::ColorRef colour, int hatch) {
  switch (style) {
    case 0:
      return gdi::Brush::solid(colour);
    case 1:
      return gdi::Brush::hollow();
    case 2:
      return gdi::Brush::hatched(hatch, colour);
    default:
      return nullptr;
  }
}

int64_t extendedPen(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  const uint8_t slot = o.u8(3);
  if (slot >= kExtendedPens) return 0;
  std::shared_ptr<gdi::Pen>& target = s.drawing.extendedPens[slot];
  target.reset();
  const uint32_t style = o.u32(4);
  const uint32_t width = o.u32(8);
  auto brush = penBrush(o.i16(12), s.colour.translate(o.u32(14)), o.i16(18));
  if (!brush) return 0;
  constexpr uint32_t kBasicStyle = 0x0F;
  constexpr uint32_t kDotted = uint32_t(gdi::PenStyle::Dot);
  if (width > uint32_t(INT32_MAX)) return 0;
  if ((style & kBasicStyle) != 0) {
    target = gdi::Pen::extended((style & ~kBasicStyle) | kDotted, int32_t(width), std::move(brush));
  } else if (o.u16(20) == 0) {
    // A style count without a style array is refused, as a solid pen with
    // a style count is.
    target = gdi::Pen::extended(style, int32_t(width), std::move(brush));
  }
  return 0;
}

}  // namespace

void registerPenOrders(HandlerTable& table) {
  table.set(CMD_PEN, pen);
  table.set(CMD_ATTRIBUTES, attributes);
  table.set(CMD_LINE_BRUSH, lineBrush);
  table.set(CMD_EXT_PEN, extendedPen);
}

}  // namespace zel::remoteview
