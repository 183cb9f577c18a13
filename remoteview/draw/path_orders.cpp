// Paths: sub-path records (path_records.h) stroked with an extended pen
// (184) or filled with a brush slot (185, and 194 with a background colour
// for hatched and monochrome pattern brushes), each on the window and then
// on the offscreen bitmap.
#include <algorithm>
#include <optional>

#include "gdi/lines.h"
#include "gdi/path.h"
#include "remoteview/draw/brush_selection.h"
#include "remoteview/draw/order_fields.h"
#include "remoteview/draw/path_records.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

// Byte offsets within the order of the mix mode, sub-path count, clip rectangle and first record.
// The fill orders sit one byte later than the stroke order, and the background fill starts its
// records four bytes later to make room for its colour at 17.
struct PathLayout {
  size_t mix, count, clip, records;
};

PathLayout layoutOf(uint8_t code) {
  switch (code) {
    case CMD_STROKE_PATH:
      return {4, 6, 8, 16};
    case CMD_FILL_PATH:
      return {5, 7, 9, 17};
    default:  // CMD_FILL_PATH_BK
      return {5, 7, 9, 21};
  }
}

// A Bezier step hands all three of its points to polyBezierTo; Move and Line use only the first,
// and Close uses none.
void buildPath(gdi::DeviceContext& dc, const std::vector<PathStep>& steps) {
  gdi::beginPath(dc);
  for (const PathStep& step : steps) {
    switch (step.kind) {
      case PathStep::Kind::Move:
        gdi::moveTo(dc, step.points[0]);
        break;
      case PathStep::Kind::Line:
        gdi::lineTo(dc, step.points[0]);
        break;
      case PathStep::Kind::Bezier:
        gdi::polyBezierTo(dc, step.points);
        break;
      case PathStep::Kind::Close:
        gdi::closeFigure(dc);
        break;
    }
  }
  gdi::endPath(dc);
}

// Where the path can draw: its points widened by what a pen may add.
gdi::Rect reach(const std::vector<PathStep>& steps, int64_t margin) {
  if (steps.empty()) return gdi::Rect{};
  // The bounds are 64-bit so that adding the margin cannot overflow before clamping.
  int64_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
  for (const PathStep& step : steps) {
    const size_t n = step.kind == PathStep::Kind::Bezier ? 3 : 1;
    for (size_t k = 0; k < n && step.kind != PathStep::Kind::Close; ++k) {
      l = std::min<int64_t>(l, step.points[k].x);
      t = std::min<int64_t>(t, step.points[k].y);
      r = std::max<int64_t>(r, step.points[k].x);
      b = std::max<int64_t>(b, step.points[k].y);
    }
  }
  // l > r means no step had a point (only Close steps), so the reach is empty.
  if (l > r) return gdi::Rect{};
  // Right and bottom get one more so that the last pixel lies inside; each edge is clamped to the
  // 32-bit range.
  return gdi::Rect{gdi::Rect::clamp32(l - margin), gdi::Rect::clamp32(t - margin),
                   gdi::Rect::clamp32(r + margin + 1), gdi::Rect::clamp32(b + margin + 1)};
}

int64_t pathOrder(ViewSession& s, const OrderBytes& o, const DrawPass& pass) {
  if (!pass.dc) return 0;
  const uint8_t code = o.u8(0);
  const PathLayout at = layoutOf(code);
  gdi::DeviceContext& dc = *pass.dc;
  SavedDc saved(dc);
  dc.setRop2(o.u8(at.mix));
  std::optional<BrushSelection> brush;
  int64_t margin = 1;
  if (code == CMD_STROKE_PATH) {
    const uint8_t slot = o.u8(3);
    if (slot < kExtendedPens && s.drawing.extendedPens[slot]) {
      const auto& pen = s.drawing.extendedPens[slot];
      dc.selectPen(pen);
      // Mitred corners reach at most five widths out.
      margin += pen->geometric ? 5 * int64_t(pen->width) : 0;
    }
  } else {
    // Fill orders take the brush slot from byte 3; an empty or out-of-range slot selects nothing
    // and leaves the context's brush as it was.
    brush.emplace(s, dc, o.u8(3), pass);
  }
  if (code == CMD_FILL_PATH_BK) {
    const uint32_t bk = o.u32(17);
    // A value whose top byte is 1 is a palette index; it becomes that entry's colour in
    // palette-relative form, as for brush colours.
    dc.setBkColor((bk >> 24) == 0x01 ? s.colour.entryColour(bk & 0xFF) | 0x02000000u : bk);
  }
  clipToOrder(dc, o, at.clip, pass);
  const SubPaths paths = readSubPaths(o.from(at.records), o.u16(at.count), pass.shift);
  buildPath(dc, paths.steps);
  if (code == CMD_STROKE_PATH) {
    gdi::strokePath(dc);
  } else {
    gdi::fillPath(dc);
  }
  gdi::abortPath(dc);
  if (pass.pass == Pass::Window) {
    // The window area marked as drawn is the points' box widened by the margin and cut to the
    // clip. A geometric pen of width 4 gives a margin of 1 + 20 = 21 pixels.
    s.screen.noteWindowDrawn(reach(paths.steps, margin).intersect(dc.clipBox()));
  }
  return 0;
}

}  // namespace

void registerPathOrders(HandlerTable& table) {
  table.set(CMD_STROKE_PATH, pathOrder);
  table.set(CMD_FILL_PATH, pathOrder);
  table.set(CMD_FILL_PATH_BK, pathOrder);
}

}  // namespace zel::remoteview
