// Scan conversion of closed figures whose vertices lie on a grid of
// sixteenths of a pixel (paths, widened pen strokes and polygons share it).
//
// Pixel (x, y) belongs to the interior when the point (x, y) does: points on
// a left or top edge count in, points on a right or bottom edge count out, so
// figures sharing an edge never both paint a pixel of it, and the rectangle
// (l, t) (r, b) covers columns l..r-1 and rows t..b-1. In alternate mode a
// point is inside when a ray from it crosses the outline an odd number of
// times; in winding mode when the outline winds around it a non-zero number
// of times. Every pixel of the interior is painted once, however many figures
// overlap there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gdi/device_context.h"
#include "gdi/realized_brush.h"

namespace zel::gdi {

inline constexpr int64_t kFixOne = 16;  // grid steps per pixel

struct FixPoint {
  int64_t x = 0;
  int64_t y = 0;
  friend bool operator==(const FixPoint&, const FixPoint&) = default;
};

inline FixPoint toFix(Point p) {
  return FixPoint{int64_t(p.x) * kFixOne, int64_t(p.y) * kFixOne};
}
// The nearest grid point of a point in pixels, halves rounded up; kept within
// a range whose products cannot overflow.
FixPoint toFix(double x, double y);
// The pixel a grid point rounds to, halves rounded up.
Point toPixel(FixPoint p);

// Closed figures: every figure runs from its first point back to it.
struct Figures {
  std::vector<FixPoint> points;
  std::vector<size_t> sizes;  // points per figure, in order

  void add(std::span<const FixPoint> figure);
  bool empty() const { return sizes.empty(); }
};

// Paints the interior of `figures` with `brush` combined with the destination
// by mix mode `mixMode` (1..16), inside the clip box of `dc`.
void fillFigures(DeviceContext& dc, const RealizedBrush& brush, int mixMode, FillMode mode,
                 const Figures& figures);

}  // namespace zel::gdi
