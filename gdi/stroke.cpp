#include "gdi/stroke.h"

#include "gdi/lines.h"
#include "gdi/wide_pen.h"

namespace zel::gdi {
namespace {

void strokeCosmetic(DeviceContext& dc, const Pen& pen, const StrokeFigure& f) {
  std::vector<Point> pts;
  pts.reserve(f.points.size() + 1);
  for (const FixPoint& p : f.points) {
    const Point q = toPixel(p);
    if (pts.empty() || !(pts.back() == q)) pts.push_back(q);
  }
  if (f.closed && pts.size() > 1) pts.push_back(pts.front());
  if (pts.size() >= 2) cosmeticPolyline(dc, pen, pts);
}

const Pen* drawingPen(const DeviceContext& dc) {
  const Pen* pen = dc.pen().get();
  if (!pen || pen->style == PenStyle::Null) return nullptr;
  return pen;
}

}  // namespace

bool penIsWide(const Pen& pen) {
  if (!pen.geometric) return false;
  const bool solidStyle = pen.style == PenStyle::Solid || pen.style == PenStyle::InsideFrame;
  return pen.width > 1 || !solidStyle || !pen.brush || pen.brush->style != BrushStyle::Solid;
}

bool strokeFigures(DeviceContext& dc, std::span<const StrokeFigure> figures) {
  const Pen* pen = drawingPen(dc);
  if (!pen) return true;
  if (penIsWide(*pen)) return strokeWide(dc, *pen, figures);
  for (const StrokeFigure& f : figures)
    strokeCosmetic(dc, *pen, f);
  return true;
}

bool strokePolyline(DeviceContext& dc, std::span<const Point> points) {
  const Pen* pen = drawingPen(dc);
  if (!pen) return true;
  if (!penIsWide(*pen)) {
    cosmeticPolyline(dc, *pen, points);
    return true;
  }
  StrokeFigure f;
  f.points.reserve(points.size());
  for (const Point& p : points)
    f.points.push_back(toFix(p));
  return strokeWide(dc, *pen, std::span<const StrokeFigure>(&f, 1));
}

}  // namespace zel::gdi
