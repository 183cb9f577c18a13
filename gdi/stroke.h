// Drawing outlines with the selected pen, by the mix mode of the context.
//
// Cosmetic pens (and geometric pens one pixel wide with a solid brush and a
// solid style) draw one-pixel lines (lines.h) through the outline's points
// rounded to pixels. Other geometric pens paint the area the pen covers when
// swept along the outline, with their end caps and joins, once per pixel even
// where the outline crosses itself (wide_pen.h). Null pens draw nothing.
#pragma once

#include <span>
#include <vector>

#include "gdi/device_context.h"
#include "gdi/scan_fill.h"

namespace zel::gdi {

// An open or closed line through points on the grid of scan_fill.h.
struct StrokeFigure {
  std::vector<FixPoint> points;
  bool closed = false;
};

// Whether the pen draws by widening rather than as one-pixel lines.
bool penIsWide(const Pen& pen);

// Draws every figure with the pen of `dc`.
bool strokeFigures(DeviceContext& dc, std::span<const StrokeFigure> figures);

// Draws the open polyline through `points` with the pen of `dc`.
bool strokePolyline(DeviceContext& dc, std::span<const Point> points);

}  // namespace zel::gdi
