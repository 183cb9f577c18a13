// Paths: figures recorded between beginPath and endPath by the drawing calls
// that draw lines and curves (moveTo, lineTo, polyline and polygon of lines.h
// and polygon.h, polyBezier and polyBezierTo below), then stroked with the
// pen, filled with the brush, or both.
//
// A figure starts at a move (or, after closeFigure, at the current position
// when a line or curve is added) and runs through its points; a closed figure
// also runs back from its last point to its first. Curves are flattened as
// they are recorded (bezier.h). Every call that draws from a path discards it
// afterwards; calls made at the wrong time (no bracket open, a bracket still
// open) fail and leave the context as it was.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "gdi/device_context.h"
#include "gdi/stroke.h"

namespace zel::gdi {

// Most points one path may hold; calls adding more fail.
inline constexpr size_t kMaxPathPoints = size_t(1) << 22;

class Path {
 public:
  // Starts a figure at p (a figure holding only its start is replaced).
  bool moveTo(FixPoint p);
  // Adds a line to p; without an open figure one starts at `from` first.
  bool lineTo(FixPoint from, FixPoint p);
  // Adds the flattened curve from `from` through c1 and c2 to `to`.
  bool bezierTo(FixPoint from, FixPoint c1, FixPoint c2, FixPoint to);
  // Closes the open figure; false when there is none.
  bool closeFigure();

  const std::vector<StrokeFigure>& figures() const { return figures_; }
  size_t pointCount() const { return points_; }

 private:
  bool room(size_t n) const { return points_ + n <= kMaxPathPoints; }
  void startFigure(FixPoint p);

  std::vector<StrokeFigure> figures_;
  bool figureOpen_ = false;
  size_t points_ = 0;
};

// Opens a bracket with a new, empty path (any earlier path is discarded).
bool beginPath(DeviceContext& dc);
// Closes the bracket; the path is kept for stroking or filling. Fails without
// an open bracket.
bool endPath(DeviceContext& dc);
// Discards the path, open or closed.
bool abortPath(DeviceContext& dc);
// Closes the current figure of the open bracket with a line back to its
// start. Fails without an open bracket or an open figure.
bool closeFigure(DeviceContext& dc);

// Cubic Bézier curves from the current position: each three points are two
// control points and an end point, which becomes the start of the next
// curve and finally the current position. In a bracket the curves are
// recorded; otherwise they are drawn with the pen. Fails unless the count is a
// multiple of three.
bool polyBezierTo(DeviceContext& dc, std::span<const Point> points);
// Curves from the first point, then as polyBezierTo; the current position
// stays. Fails unless the count is one more than a multiple of three.
bool polyBezier(DeviceContext& dc, std::span<const Point> points);

// Draws the closed path's figures with the pen by the mix mode.
bool strokePath(DeviceContext& dc);
// Closes every figure of the closed path and paints the interior with the
// brush by the mix mode in the fill mode of the context (scan_fill.h).
bool fillPath(DeviceContext& dc);
// fillPath, then strokePath of the same (closed) figures.
bool strokeAndFillPath(DeviceContext& dc);

}  // namespace zel::gdi
