// Flattening cubic Bézier curves into line segments on the grid of
// scan_fill.h (sixteenths of a pixel).
//
// How the platform flattens its curves is not written down anywhere we can
// reach; this layer steps the curve's parameter uniformly, with as many steps
// as keep every point of each segment within a quarter pixel of the curve
// (Wang's bound on the second differences of the control points), at most
// kMaxBezierSteps, and rounds each point to the grid. The end point is always
// the curve's last control point, so curves join exactly.
#pragma once

#include <vector>

#include "gdi/scan_fill.h"

namespace zel::gdi {

inline constexpr int kMaxBezierSteps = 1024;

// The number of segments the curve p0..p3 is cut into.
int bezierSteps(FixPoint p0, FixPoint p1, FixPoint p2, FixPoint p3);

// Appends the points of the flattened curve after p0 (which `out` is taken
// to end with), ending with p3; points equal to the one before are left out.
void flattenBezier(FixPoint p0, FixPoint p1, FixPoint p2, FixPoint p3, std::vector<FixPoint>* out);

}  // namespace zel::gdi
