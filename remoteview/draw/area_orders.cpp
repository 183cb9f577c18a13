// Areas: polygons in alternate (147) or winding (148) fill mode, single
// pixels (131) and solid rectangle fills (133) with a brush kept while its
// colour stays.
#include <cstdint>

#include "gdi/fill.h"
#include "gdi/polygon.h"
#include "remoteview/draw/brush_selection.h"
#include "remoteview/draw/order_fields.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

int64_t polygon(ViewSession& s, const OrderBytes& o, const DrawPass& pass) {
  if (!pass.dc) return 0;
  gdi::DeviceContext& dc = *pass.dc;
  // Made before the clip, attributes, fill mode, pen and brush change the context.
  SavedDc saved(dc);
  clipToOrder(dc, o, 2, pass);
  applyAttributes(dc, s.drawing.attributes, true);
  // Any code other than CMD_POLYGON_WINDING, that is CMD_POLYGON_ALT, fills in alternate mode.
  dc.setFillMode(o.u8(0) == CMD_POLYGON_WINDING ? gdi::FillMode::Winding
                                                : gdi::FillMode::Alternate);
  if (s.drawing.pen) dc.selectPen(s.drawing.pen);
  BrushSelection brush(s, dc, o.u8(1), pass);
  // The point count is the 16-bit value at offset 10, and the points start at offset 12.
  gdi::polygon(dc, orderPoints(o, 12, o.u16(10), SIZE_MAX, pass));
  if (pass.pass == Pass::Window) s.screen.noteWindowDrawn(dc.clipBox());
  return 0;
}

int64_t pixel(ViewSession& s, const OrderBytes& o, const DrawPass& pass) {
  if (!pass.dc) return 0;
  // Order coordinates are moved by the pass's shift; the noted area is the single pixel.
  const int32_t x = o.i16(1) - pass.shift.x, y = o.i16(3) - pass.shift.y;
  gdi::setPixel(*pass.dc, x, y, s.colour.translate(o.u32(5)));
  if (pass.pass == Pass::Window) s.screen.noteWindowDrawn(gdi::Rect{x, y, x + 1, y + 1});
  return 0;
}

int64_t fillRect(ViewSession& s, const OrderBytes& o, const DrawPass& pass) {
  if (!pass.dc) return 0;
  DrawingState& d = s.drawing;
  const gdi::ColorRef colour = s.colour.translate(o.u32(9));
  // The brush is remade only when there is none or the translated colour differs, so runs of fills
  // in one colour share a brush; fillBrushesMade counts each remake.
  if (!d.fillBrush || d.fillColour != colour) {
    d.fillBrush = gdi::Brush::solid(colour);
    d.fillColour = colour;
    ++d.fillBrushesMade;
    // fillColour is already updated here, but the null fillBrush makes the next fill try again.
    if (!d.fillBrush) {
      s.trace(1, "Unable to create brush to fill rectangle.");
      return 0;
    }
  }
  const gdi::Rect rect =
      gdi::Rect{o.i16(1), o.i16(3), o.i16(5), o.i16(7)}.offset(-pass.shift.x, -pass.shift.y);
  gdi::fillRect(*pass.dc, rect, *d.fillBrush);
  if (pass.pass == Pass::Window) s.screen.noteWindowDrawn(rect);
  return 0;
}

}  // namespace

void registerAreaOrders(HandlerTable& table) {
  table.set(CMD_POLYGON_ALT, polygon);
  table.set(CMD_POLYGON_WINDING, polygon);
  table.set(CMD_PIXEL, pixel);
  table.set(CMD_FILL_RECT, fillRect);
}

}  // namespace zel::remoteview
