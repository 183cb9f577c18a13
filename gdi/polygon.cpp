#include "gdi/polygon.h"

#include <vector>

#include "gdi/path.h"
#include "gdi/scan_fill.h"
#include "gdi/stroke.h"

namespace zel::gdi {

bool polygon(DeviceContext& dc, std::span<const Point> points) {
  const uint32_t count = uint32_t(points.size());
  if (points.size() > UINT32_MAX) return false;
  return polyPolygon(dc, points, std::span<const uint32_t>(&count, 1));
}

bool polyPolygon(DeviceContext& dc, std::span<const Point> points,
                 std::span<const uint32_t> counts) {
  if (counts.empty()) return false;
  uint64_t needed = 0;
  for (uint32_t c : counts) {
    if (c < 2) return false;
    needed += c;
  }
  if (needed > points.size()) return false;
  if (dc.pathOpen()) {
    // In a bracket each polygon becomes a closed figure of the path.
    Path& path = *dc.path();
    if (path.pointCount() + needed > kMaxPathPoints) return false;
    size_t at = 0;
    for (uint32_t c : counts) {
      path.moveTo(toFix(points[at]));
      for (size_t i = 1; i < c; ++i)
        path.lineTo(toFix(points[at + i - 1]), toFix(points[at + i]));
      path.closeFigure();
      at += c;
    }
    return true;
  }
  Figures interior;
  std::vector<StrokeFigure> outline(counts.size());
  size_t start = 0;
  for (size_t k = 0; k < counts.size(); ++k) {
    StrokeFigure& f = outline[k];
    f.closed = true;
    f.points.reserve(counts[k]);
    for (size_t i = 0; i < counts[k]; ++i)
      f.points.push_back(toFix(points[start + i]));
    interior.add(f.points);
    start += counts[k];
  }
  if (dc.brush()) {
    const RealizedBrush brush(dc);
    fillFigures(dc, brush, int(dc.rop2()), dc.fillMode(), interior);
  }
  return strokeFigures(dc, outline);
}

}  // namespace zel::gdi
