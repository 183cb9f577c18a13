#include "gdi/path.h"

#include "gdi/bezier.h"

namespace zel::gdi {
namespace {

// The closed path of the context, or null (the call then fails).
std::shared_ptr<Path> closedPath(const DeviceContext& dc) {
  if (!dc.path() || dc.pathOpen()) return nullptr;
  return dc.path();
}

void fillFiguresOf(DeviceContext& dc, const std::vector<StrokeFigure>& figures) {
  if (!dc.brush()) return;
  Figures interior;
  for (const StrokeFigure& f : figures)
    interior.add(f.points);
  const RealizedBrush brush(dc);
  fillFigures(dc, brush, int(dc.rop2()), dc.fillMode(), interior);
}

// Runs curves through `points` (three per curve) from `from`, in the open
// bracket or drawn with the pen.
bool bezierRun(DeviceContext& dc, Point from, std::span<const Point> points) {
  if (points.size() % 3 != 0) return false;
  if (dc.pathOpen()) {
    Path& path = *dc.path();
    FixPoint at = toFix(from);
    for (size_t k = 0; k < points.size(); k += 3) {
      const FixPoint to = toFix(points[k + 2]);
      if (!path.bezierTo(at, toFix(points[k]), toFix(points[k + 1]), to)) return false;
      at = to;
    }
    return true;
  }
  StrokeFigure figure;
  figure.points.push_back(toFix(from));
  for (size_t k = 0; k < points.size(); k += 3) {
    if (figure.points.size() > kMaxPathPoints) return false;
    flattenBezier(figure.points.back(), toFix(points[k]), toFix(points[k + 1]),
                  toFix(points[k + 2]), &figure.points);
  }
  return strokeFigures(dc, std::span<const StrokeFigure>(&figure, 1));
}

}  // namespace

void Path::startFigure(FixPoint p) {
  figures_.push_back(StrokeFigure{{p}, false});
  figureOpen_ = true;
  ++points_;
}

bool Path::moveTo(FixPoint p) {
  if (figureOpen_ && figures_.back().points.size() == 1) {
    figures_.back().points[0] = p;
    return true;
  }
  if (!room(1)) return false;
  startFigure(p);
  return true;
}

bool Path::lineTo(FixPoint from, FixPoint p) {
  if (!room(2)) return false;
  if (!figureOpen_) startFigure(from);
  figures_.back().points.push_back(p);
  ++points_;
  return true;
}

bool Path::bezierTo(FixPoint from, FixPoint c1, FixPoint c2, FixPoint to) {
  if (!room(size_t(kMaxBezierSteps) + 1)) return false;
  if (!figureOpen_) startFigure(from);
  std::vector<FixPoint>& pts = figures_.back().points;
  const size_t before = pts.size();
  // The curve starts where the figure stands.
  flattenBezier(pts.back(), c1, c2, to, &pts);
  points_ += pts.size() - before;
  return true;
}

bool Path::closeFigure() {
  if (!figureOpen_) return false;
  figures_.back().closed = true;
  figureOpen_ = false;
  return true;
}

bool beginPath(DeviceContext& dc) {
  dc.setPath(std::make_shared<Path>(), true);
  return true;
}

bool endPath(DeviceContext& dc) {
  if (!dc.pathOpen()) return false;
  dc.setPath(dc.path(), false);
  return true;
}

bool abortPath(DeviceContext& dc) {
  dc.setPath(nullptr, false);
  return true;
}

bool closeFigure(DeviceContext& dc) {
  if (!dc.pathOpen()) return false;
  return dc.path()->closeFigure();
}

bool polyBezierTo(DeviceContext& dc, std::span<const Point> points) {
  if (points.empty() || points.size() % 3 != 0) return false;
  if (!bezierRun(dc, dc.currentPosition(), points)) return false;
  dc.setCurrentPosition(points.back());
  return true;
}

bool polyBezier(DeviceContext& dc, std::span<const Point> points) {
  if (points.size() < 4 || points.size() % 3 != 1) return false;
  if (dc.pathOpen() && !dc.path()->moveTo(toFix(points[0]))) return false;
  return bezierRun(dc, points[0], points.subspan(1));
}

bool strokePath(DeviceContext& dc) {
  const auto path = closedPath(dc);
  if (!path) return false;
  dc.setPath(nullptr, false);
  return strokeFigures(dc, path->figures());
}

bool fillPath(DeviceContext& dc) {
  const auto path = closedPath(dc);
  if (!path) return false;
  dc.setPath(nullptr, false);
  fillFiguresOf(dc, path->figures());
  return true;
}

bool strokeAndFillPath(DeviceContext& dc) {
  const auto path = closedPath(dc);
  if (!path) return false;
  dc.setPath(nullptr, false);
  std::vector<StrokeFigure> figures = path->figures();
  for (StrokeFigure& f : figures)
    f.closed = true;
  fillFiguresOf(dc, figures);
  return strokeFigures(dc, figures);
}

}  // namespace zel::gdi
