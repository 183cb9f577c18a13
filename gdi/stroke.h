// Drawing outlines with the selected pen: cosmetic pens draw one-pixel lines
// through the outline's points rounded to pixels; geometric pens paint the
// area the pen covers when swept along the outline, with their end caps and
// joins, once per pixel even where the outline crosses itself.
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

// Draws every figure with the pen of `dc` by its mix mode; nothing without a
// pen or with a null pen.
bool strokeFigures(DeviceContext& dc, std::span<const StrokeFigure> figures);

}  // namespace zel::gdi
