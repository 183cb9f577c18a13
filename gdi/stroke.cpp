#include "gdi/stroke.h"

#include "gdi/lines.h"
#include "gdi/wide_pen.h"

namespace zel::gdi {
namespace {

void strokeCosmetic(DeviceContext& dc, const StrokeFigure& f) {
  std::vector<Point> pts;
  pts.reserve(f.points.size() + 1);
  for (const FixPoint& p : f.points) {
    const Point q = toPixel(p);
    if (pts.empty() || !(pts.back() == q)) pts.push_back(q);
  }
  if (f.closed && !pts.empty()) pts.push_back(pts.front());
  if (pts.size() >= 2) polyline(dc, pts);
}

}  // namespace

bool strokeFigures(DeviceContext& dc, std::span<const StrokeFigure> figures) {
  const Pen* pen = dc.pen().get();
  if (!pen || pen->style == PenStyle::Null) return true;
  if (pen->geometric && pen->width > 1) return strokeWide(dc, *pen, figures);
  for (const StrokeFigure& f : figures)
    strokeCosmetic(dc, f);
  return true;
}

}  // namespace zel::gdi
