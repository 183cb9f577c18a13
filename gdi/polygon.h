// Filled polygons: the interior (see scan_fill.h for which pixels belong to
// it) painted with the selected brush by the mix mode in the fill mode of the
// device context, then the closed outline drawn with the selected pen.
#pragma once

#include <cstdint>
#include <span>

#include "gdi/device_context.h"

namespace zel::gdi {

// Fills and outlines one polygon, closed back to its first point. Fails for
// fewer than two points.
bool polygon(DeviceContext& dc, std::span<const Point> points);

// Several polygons filled as one interior (in winding mode overlapping
// polygons of the same direction merge) and each outlined. `counts` gives the
// points of each polygon in turn; fails when a count is below 2 or the counts
// need more points than given.
bool polyPolygon(DeviceContext& dc, std::span<const Point> points,
                 std::span<const uint32_t> counts);

}  // namespace zel::gdi
