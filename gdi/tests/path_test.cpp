// Paths: the bracket, figures from lines, polygons and curves, stroking and
// filling, curve flattening, and calls made at the wrong time.
#include <gtest/gtest.h>

#include <cmath>

#include "gdi/bezier.h"
#include "gdi/lines.h"
#include "gdi/path.h"
#include "gdi/polygon.h"
#include "gdi/tests/canvas.h"
#include "gdi/tests/reference_image.h"

namespace zel::gdi {
namespace {

using namespace testing;

void expectSame(const Surface& a, const Surface& b) {
  for (int32_t y = 0; y < a.height(); ++y)
    for (int32_t x = 0; x < a.width(); ++x)
      ASSERT_EQ(a.colorAt(x, y), b.colorAt(x, y)) << x << "," << y;
}

TEST(Path, FilledCurveMatchesItsReferencePicture) {
  Canvas c(18, 16);
  c.dc.selectBrush(Brush::solid(kRed));
  c.dc.selectPen(Pen::cosmetic(int(PenStyle::Null), kBlack));
  ASSERT_TRUE(beginPath(c.dc));
  moveTo(c.dc, {2, 14});
  const Point curve[] = {{2, 0}, {16, 0}, {16, 14}};
  ASSERT_TRUE(polyBezierTo(c.dc, curve));
  EXPECT_EQ(c.dc.currentPosition(), (Point{16, 14}));
  ASSERT_TRUE(closeFigure(c.dc));
  ASSERT_TRUE(endPath(c.dc));
  ASSERT_TRUE(fillPath(c.dc));
  EXPECT_TRUE(matchesReference(*c.surface, "path_bezier_fill"));
}

TEST(Path, StrokingDrawsWhatTheCallsWouldHaveDrawn) {
  // Recorded lines stroked with a dotted cosmetic pen look like the same
  // polylines drawn directly: a closed figure runs back to its start and an
  // open one stops at its last point.
  Canvas viaPath(16, 10), direct(16, 10);
  for (Canvas* c : {&viaPath, &direct})
    c->dc.selectPen(Pen::cosmetic(int(PenStyle::Dot), kRed));
  ASSERT_TRUE(beginPath(viaPath.dc));
  moveTo(viaPath.dc, {1, 1});
  ASSERT_TRUE(lineTo(viaPath.dc, {8, 1}));
  ASSERT_TRUE(lineTo(viaPath.dc, {8, 6}));
  ASSERT_TRUE(closeFigure(viaPath.dc));
  moveTo(viaPath.dc, {10, 2});
  ASSERT_TRUE(lineTo(viaPath.dc, {14, 8}));
  ASSERT_TRUE(endPath(viaPath.dc));
  EXPECT_EQ(viaPath.surface->colorAt(1, 1), kWhite);  // nothing drawn yet
  ASSERT_TRUE(strokePath(viaPath.dc));
  const Point closed[] = {{1, 1}, {8, 1}, {8, 6}, {1, 1}};
  const Point open[] = {{10, 2}, {14, 8}};
  ASSERT_TRUE(polyline(direct.dc, closed));
  ASSERT_TRUE(polyline(direct.dc, open));
  expectSame(*viaPath.surface, *direct.surface);
}

TEST(Path, PolygonsInABracketFillLikePolygons) {
  // The star recorded by polygon() and filled in winding mode is the
  // winding star of the polygon tests.
  Canvas c(17, 16);
  c.dc.selectBrush(Brush::solid(kRed));
  c.dc.setFillMode(FillMode::Winding);
  const Point star[] = {{8, 0}, {13, 15}, {0, 5}, {16, 5}, {3, 15}};
  ASSERT_TRUE(beginPath(c.dc));
  ASSERT_TRUE(polygon(c.dc, star));
  ASSERT_TRUE(endPath(c.dc));
  ASSERT_TRUE(fillPath(c.dc));
  EXPECT_TRUE(matchesReference(*c.surface, "polygon_star_winding"));
}

TEST(Path, StrokeAndFillClosesOpenFiguresAndOutlinesThem) {
  Canvas viaPath(10, 10), direct(10, 10);
  for (Canvas* c : {&viaPath, &direct}) {
    c->dc.selectBrush(Brush::solid(kGreen));
    c->dc.selectPen(Pen::cosmetic(int(PenStyle::Solid), kBlue));
  }
  const Point pts[] = {{1, 1}, {8, 2}, {4, 8}};
  ASSERT_TRUE(beginPath(viaPath.dc));
  ASSERT_TRUE(polyline(viaPath.dc, pts));  // open: filling closes it
  ASSERT_TRUE(endPath(viaPath.dc));
  ASSERT_TRUE(strokeAndFillPath(viaPath.dc));
  ASSERT_TRUE(polygon(direct.dc, pts));
  expectSame(*viaPath.surface, *direct.surface);
}

TEST(Path, CallsAtTheWrongTimeFailAndPathsAreUsedOnce) {
  Canvas c(8, 8);
  EXPECT_FALSE(endPath(c.dc));
  EXPECT_FALSE(closeFigure(c.dc));
  EXPECT_FALSE(strokePath(c.dc));
  EXPECT_FALSE(fillPath(c.dc));
  ASSERT_TRUE(beginPath(c.dc));
  EXPECT_FALSE(closeFigure(c.dc));  // no figure yet
  moveTo(c.dc, {1, 1});
  ASSERT_TRUE(lineTo(c.dc, {6, 1}));
  EXPECT_FALSE(strokePath(c.dc));  // bracket still open
  ASSERT_TRUE(endPath(c.dc));
  EXPECT_FALSE(endPath(c.dc));
  ASSERT_TRUE(strokePath(c.dc));
  EXPECT_EQ(c.surface->colorAt(3, 1), kBlack);
  EXPECT_FALSE(strokePath(c.dc));  // used up
  // A new bracket discards the old path; aborting discards the current one.
  ASSERT_TRUE(beginPath(c.dc));
  ASSERT_TRUE(lineTo(c.dc, {6, 6}));
  ASSERT_TRUE(beginPath(c.dc));
  ASSERT_TRUE(endPath(c.dc));
  ASSERT_TRUE(fillPath(c.dc));
  ASSERT_TRUE(beginPath(c.dc));
  ASSERT_TRUE(abortPath(c.dc));
  EXPECT_FALSE(endPath(c.dc));
  // Point counts that do not make whole curves.
  const Point four[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  EXPECT_FALSE(polyBezierTo(c.dc, std::span<const Point>(four, 2)));
  EXPECT_FALSE(polyBezierTo(c.dc, {}));
  EXPECT_FALSE(polyBezier(c.dc, std::span<const Point>(four, 3)));
  EXPECT_TRUE(polyBezier(c.dc, four));
}

TEST(Path, CurvesDrawnWithoutABracketUseThePen) {
  // A curve whose control points lie on its chord is the straight line.
  Canvas curve(12, 4), line(12, 4);
  const Point pts[] = {{1, 2}, {4, 2}, {7, 2}, {10, 2}};
  ASSERT_TRUE(polyBezier(curve.dc, pts));
  const Point straight[] = {{1, 2}, {10, 2}};
  ASSERT_TRUE(polyline(line.dc, straight));
  expectSame(*curve.surface, *line.surface);
  EXPECT_EQ(curve.dc.currentPosition(), (Point{0, 0}));
}

TEST(Bezier, FlattenedPointsStayNearTheCurveAndEndExactly) {
  const FixPoint p[4] = {{0, 0}, {16 * 40, -16 * 30}, {16 * 7, 16 * 90}, {16 * 60, 16 * 5}};
  std::vector<FixPoint> out{p[0]};
  flattenBezier(p[0], p[1], p[2], p[3], &out);
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out.back(), p[3]);
  const auto at = [&](double t, int axis) {
    const double u = 1 - t;
    const auto c = [&](int k) { return double(axis ? p[k].y : p[k].x) / kFixOne; };
    return u * u * u * c(0) + 3 * u * u * t * c(1) + 3 * u * t * t * c(2) + t * t * t * c(3);
  };
  // Every sample of the curve lies within a quarter pixel (plus the grid's
  // rounding) of the flattened line.
  for (int i = 0; i <= 2000; ++i) {
    const double t = i / 2000.0, x = at(t, 0), y = at(t, 1);
    double best = 1e9;
    for (size_t k = 1; k < out.size(); ++k) {
      const double ax = double(out[k - 1].x) / kFixOne, ay = double(out[k - 1].y) / kFixOne;
      const double bx = double(out[k].x) / kFixOne, by = double(out[k].y) / kFixOne;
      const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
      const double s = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0;
      best = std::min(best, std::hypot(x - ax - s * dx, y - ay - s * dy));
    }
    ASSERT_LE(best, 0.25 + 0.05) << t;
  }
  // Hostile control points cost a bounded number of steps.
  const FixPoint far{int64_t(1) << 40, -(int64_t(1) << 40)};
  EXPECT_EQ(bezierSteps(p[0], far, p[0], far), kMaxBezierSteps);
  EXPECT_EQ(bezierSteps(p[0], p[0], p[0], p[0]), 1);
}

}  // namespace
}  // namespace zel::gdi
