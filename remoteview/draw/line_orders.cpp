// Lines: polylines with the current pen (110), and horizontal lines (123)
// and spans (178), drawn with the line pen or, when a line brush is chosen,
// as one-pixel-high pattern fills with the raster operation of the mix mode.
#include <algorithm>
#include <array>
#include <optional>

#include "gdi/blit.h"
#include "gdi/lines.h"
#include "remoteview/draw/brush_selection.h"
#include "remoteview/draw/order_fields.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

constexpr size_t kMaxPolylinePoints = 512;

void noteDrawn(ViewSession& s, const gdi::DeviceContext& dc, const DrawPass& pass) {
  if (pass.pass == Pass::Window) s.screen.noteWindowDrawn(dc.clipBox());
}

int64_t polyline(ViewSession& s, const OrderBytes& o, const DrawPass& pass) {
  if (!pass.dc) return 0;
  gdi::DeviceContext& dc = *pass.dc;
  SavedDc saved(dc);
  clipToOrder(dc, o, 1, pass);
  applyAttributes(dc, s.drawing.attributes, true);
  if (s.drawing.pen) dc.selectPen(s.drawing.pen);
  const auto points = orderPoints(o, 11, o.u16(9), kMaxPolylinePoints, pass);
  gdi::polyline(dc, points);
  noteDrawn(s, dc, pass);
  return 0;
}

// One horizontal run from x1 to x2 on row y: a line with the line pen, or a
// one-pixel-high pattern fill with the line brush.
class RunPainter {
 public:
  RunPainter(ViewSession& s, gdi::DeviceContext& dc, const DrawPass& pass)
      : dc_(dc), lines_(s.drawing.lineBrush == kNoBrush) {
    applyAttributes(dc, s.drawing.lineAttributes, true);
    if (lines_) {
      if (s.drawing.linePen) dc.selectPen(s.drawing.linePen);
    } else {
      brush_.emplace(s, dc, s.drawing.lineBrush, pass);
      rop_ = mixModeRop(s.drawing.lineAttributes.mixMode);
    }
  }
  void run(int32_t x1, int32_t x2, int32_t y) {
    if (lines_) {
      const std::array<gdi::Point, 2> ends{gdi::Point{x1, y}, gdi::Point{x2, y}};
      gdi::polyline(dc_, ends);
    } else {
      gdi::patBlt(dc_, x1, y, x2 - x1, 1, rop_);
    }
  }

 private:
  gdi::DeviceContext& dc_;
  bool lines_;
  uint32_t rop_ = 0;
  std::optional<BrushSelection> brush_;
};

int64_t horizontalLines(ViewSession& s, const OrderBytes& o, const DrawPass& pass) {
  if (!pass.dc) return 0;
  gdi::DeviceContext& dc = *pass.dc;
  SavedDc saved(dc);
  clipToOrder(dc, o, 3, pass);
  RunPainter painter(s, dc, pass);
  const int32_t y = o.u16(11) - pass.shift.y;
  const size_t n = std::min<size_t>(o.u16(1), o.from(13).size() / 4);
  for (size_t k = 0; k < n; ++k) {
    painter.run(o.u16(13 + 4 * k) - pass.shift.x, o.u16(15 + 4 * k) - pass.shift.x, y);
  }
  noteDrawn(s, dc, pass);
  return 0;
}

int64_t spans(ViewSession& s, const OrderBytes& o, const DrawPass& pass) {
  if (!pass.dc) return 0;
  const int64_t n = std::min<int64_t>(o.u16(9), int64_t(o.from(15).size() / 4));
  if (n == 0) return 0;
  gdi::DeviceContext& dc = *pass.dc;
  SavedDc saved(dc);
  clipToOrder(dc, o, 1, pass);
  RunPainter painter(s, dc, pass);
  // Row r takes span r - first, the last span repeating; rows outside the
  // surface draw nothing and are not visited.
  const int64_t first = o.u16(11), end = o.u16(13);
  const gdi::Rect box = dc.clipBox();
  const int64_t from = std::max<int64_t>(first, int64_t(box.top) + pass.shift.y);
  const int64_t to = std::min<int64_t>(end, int64_t(box.bottom) + pass.shift.y);
  for (int64_t r = from; r < to; ++r) {
    const size_t k = size_t(std::min(r - first, n - 1));
    painter.run(o.u16(15 + 4 * k) - pass.shift.x, o.u16(17 + 4 * k) - pass.shift.x,
                int32_t(r - pass.shift.y));
  }
  noteDrawn(s, dc, pass);
  return 0;
}

}  // namespace

void registerLineOrders(HandlerTable& table) {
  table.set(CMD_POLYLINE, polyline);
  table.set(CMD_HLINES, horizontalLines);
  table.set(CMD_SPANS, spans);
}

}  // namespace zel::remoteview
