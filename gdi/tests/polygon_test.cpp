// Filled polygons: the platform's fill convention, alternate and winding
// modes, brushes and mix modes, outlines, clipping and hostile input.
#include <gtest/gtest.h>

#include <random>

#include "gdi/polygon.h"
#include "gdi/tests/canvas.h"
#include "gdi/tests/format_cases.h"
#include "gdi/tests/reference_image.h"

namespace zel::gdi {
namespace {

using namespace testing;

__extension__ typedef __int128 Wide;

// Whether pixel (x, y) belongs to the interior, evaluated directly from the
// fill convention: a pixel is the point at its integer coordinates; walking
// left from it, count the edges whose half-open vertical span [top, bottom)
// holds y and that cross row y at or left of x (with their direction in
// winding mode). Exact integer arithmetic.
bool insideByRule(std::span<const Point> pts, std::span<const uint32_t> counts, int64_t x,
                  int64_t y, bool winding) {
  int count = 0;
  size_t start = 0;
  for (uint32_t n : counts) {
    for (size_t k = 0; k < n; ++k) {
      Point a = pts[start + k], b = pts[start + (k + 1) % n];
      if (a.y == b.y) continue;
      const int dir = a.y < b.y ? 1 : -1;
      if (a.y > b.y) std::swap(a, b);
      if (y < a.y || y >= b.y) continue;
      // Crossing xc = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y) <= x.
      const int64_t dy = int64_t(b.y) - a.y;
      const Wide lhs = Wide(a.x) * dy + Wide(y - a.y) * (int64_t(b.x) - a.x);
      if (lhs <= Wide(x) * dy) count += winding ? dir : 1;
    }
    start += n;
  }
  return winding ? count != 0 : (count & 1) != 0;
}

void selectFill(DeviceContext& dc, ColorRef color) {
  dc.selectBrush(Brush::solid(color));
  dc.selectPen(Pen::cosmetic(int(PenStyle::Null), kBlack));
}

struct PolygonCase {
  const char* reference;
  int32_t w, h;
  std::vector<Point> points;
  FillMode mode;
};

TEST(Polygon, InteriorsMatchTheirReferencePictures) {
  const std::vector<Point> star = {{8, 0}, {13, 15}, {0, 5}, {16, 5}, {3, 15}};
  const PolygonCase cases[] = {
      {"polygon_square", 7, 7, {{1, 1}, {5, 1}, {5, 5}, {1, 5}}, FillMode::Alternate},
      {"polygon_triangle", 9, 9, {{0, 0}, {8, 8}, {0, 8}}, FillMode::Alternate},
      {"polygon_star_alternate", 17, 16, star, FillMode::Alternate},
      {"polygon_star_winding", 17, 16, star, FillMode::Winding},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    Canvas canvas(c.w, c.h);
    selectFill(canvas.dc, kRed);
    canvas.dc.setFillMode(c.mode);
    ASSERT_TRUE(polygon(canvas.dc, c.points));
    EXPECT_TRUE(matchesReference(*canvas.surface, c.reference));
  }
}

TEST(Polygon, RandomFiguresFollowTheFillConventionPixelForPixel) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> coord(-6, 40);
  for (int trial = 0; trial < 300; ++trial) {
    const bool winding = trial % 2 != 0;
    std::vector<uint32_t> counts;
    std::vector<Point> pts;
    const int figures = 1 + trial % 3;
    for (int f = 0; f < figures; ++f) {
      const uint32_t n = 2 + rng() % 7;
      counts.push_back(n);
      for (uint32_t k = 0; k < n; ++k)
        pts.push_back({coord(rng), coord(rng)});
    }
    Canvas c(34, 34);
    selectFill(c.dc, kRed);
    c.dc.setFillMode(winding ? FillMode::Winding : FillMode::Alternate);
    ASSERT_TRUE(polyPolygon(c.dc, pts, counts));
    for (int32_t y = 0; y < 34; ++y)
      for (int32_t x = 0; x < 34; ++x)
        ASSERT_EQ(c.surface->colorAt(x, y) == kRed, insideByRule(pts, counts, x, y, winding))
            << "trial " << trial << " at " << x << "," << y;
  }
}

TEST(Polygon, FiguresSharingAnEdgePaintEachPixelOnce) {
  // Two triangles splitting a square along its diagonal, XOR-ed in: every
  // pixel of the square is inverted exactly once.
  Canvas c(10, 10, kBlack);
  selectFill(c.dc, kWhite);
  c.dc.setRop2(int(Rop2::XorPen));
  const Point a[] = {{1, 1}, {9, 1}, {9, 9}};
  const Point b[] = {{1, 1}, {9, 9}, {1, 9}};
  ASSERT_TRUE(polygon(c.dc, a));
  ASSERT_TRUE(polygon(c.dc, b));
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x)
      EXPECT_EQ(c.surface->colorAt(x, y), (x >= 1 && x < 9 && y >= 1 && y < 9) ? kWhite : kBlack)
          << x << "," << y;
}

TEST(Polygon, OverlappingFiguresOfOneCallMixOncePerPixel) {
  // In winding mode two overlapping squares of one call form one interior:
  // the overlap is XOR-ed once, not twice.
  Canvas c(8, 4, kBlack);
  selectFill(c.dc, kWhite);
  c.dc.setRop2(int(Rop2::XorPen));
  c.dc.setFillMode(FillMode::Winding);
  const Point pts[] = {{0, 0}, {5, 0}, {5, 4}, {0, 4}, {3, 0}, {8, 0}, {8, 4}, {3, 4}};
  const uint32_t counts[] = {4, 4};
  ASSERT_TRUE(polyPolygon(c.dc, pts, counts));
  for (int32_t x = 0; x < 8; ++x)
    EXPECT_EQ(c.surface->colorAt(x, 2), kWhite) << x;
  // Alternate mode leaves the overlap out.
  Canvas d(8, 4, kBlack);
  selectFill(d.dc, kWhite);
  ASSERT_TRUE(polyPolygon(d.dc, pts, counts));
  EXPECT_EQ(d.surface->colorAt(3, 2), kBlack);
  EXPECT_EQ(d.surface->colorAt(5, 2), kWhite);
}

TEST(Polygon, OutlineIsDrawnOverTheFillWithThePen) {
  // The pen's closed outline covers the boundary pixels the fill convention
  // leaves out, so the shape spans columns and rows 1..5; a hatched brush
  // fills the inside at the brush origin.
  Canvas c(8, 8);
  c.dc.selectBrush(Brush::hatched(int(HatchStyle::Cross), kRed));
  c.dc.selectPen(Pen::cosmetic(int(PenStyle::Solid), kBlue));
  c.dc.setBkColor(kGreen);
  c.dc.setBrushOrigin({1, 1});
  const Point pts[] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}};
  ASSERT_TRUE(polygon(c.dc, pts));
  EXPECT_TRUE(matchesReference(*c.surface, "polygon_outlined_hatch"));
}

TEST(Polygon, TransparentHatchLeavesTheGapsAlone) {
  Canvas c(8, 8, kWhite);
  c.dc.selectBrush(Brush::hatched(int(HatchStyle::Horizontal), kRed));
  c.dc.selectPen(Pen::cosmetic(int(PenStyle::Null), kBlack));
  c.dc.setBkMode(BkMode::Transparent);
  c.dc.setBkColor(kGreen);
  const Point pts[] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
  ASSERT_TRUE(polygon(c.dc, pts));
  for (int32_t y = 0; y < 8; ++y)
    EXPECT_EQ(c.surface->colorAt(2, y), y == 3 ? kRed : kWhite) << y;
}

TEST(Polygon, EveryFormatShowsTheSameShape) {
  const std::vector<RgbQuad> table = {quadOf(kWhite), quadOf(kRed)};
  const Point pts[] = {{1, 0}, {11, 4}, {3, 9}, {0, 3}};
  Canvas expected(12, 10);
  selectFill(expected.dc, kRed);
  ASSERT_TRUE(polygon(expected.dc, pts));
  for (const FormatCase& f : allDibFormats()) {
    for (bool topDown : {true, false}) {
      SCOPED_TRACE(f.name + (topDown ? " top-down" : " bottom-up"));
      auto s = makeDib(f, 12, 10, topDown, table);
      ASSERT_TRUE(s);
      s->fill(s->rawOfColor(kWhite));
      DeviceContext dc(Display::trueColor());
      dc.selectBitmap(s);
      selectFill(dc, kRed);
      ASSERT_TRUE(polygon(dc, pts));
      for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 12; ++x)
          ASSERT_EQ(s->colorAt(x, y) == kWhite, expected.surface->colorAt(x, y) == kWhite)
              << x << "," << y;
    }
  }
}

TEST(Polygon, ClipKeepsExactlyThePixelsInside) {
  const Point pts[] = {{-5, 2}, {30, -4}, {22, 28}, {4, 14}, {12, 9}};
  Canvas whole(24, 24), clipped(24, 24);
  for (Canvas* c : {&whole, &clipped}) {
    c->dc.selectBrush(Brush::hatched(int(HatchStyle::DiagonalCross), kRed));
    c->dc.selectPen(Pen::cosmetic(int(PenStyle::Dot), kBlue));
  }
  const Rect clip{3, 5, 19, 17};
  clipped.dc.setClip(clip);
  ASSERT_TRUE(polygon(whole.dc, pts));
  ASSERT_TRUE(polygon(clipped.dc, pts));
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 24; ++x)
      ASSERT_EQ(clipped.surface->colorAt(x, y),
                clip.contains(x, y) ? whole.surface->colorAt(x, y) : kWhite)
          << x << "," << y;
}

TEST(Polygon, HostileInputFailsOrClipsCleanly) {
  Canvas c(8, 8);
  selectFill(c.dc, kRed);
  // Fewer than two points, counts below two, counts beyond the points.
  const Point one[] = {{1, 1}};
  EXPECT_FALSE(polygon(c.dc, one));
  EXPECT_FALSE(polygon(c.dc, {}));
  const Point four[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  const uint32_t tooMany[] = {4, 4};
  const uint32_t tooSmall[] = {1, 3};
  const uint32_t overflow[] = {0xFFFFFFFFu, 0xFFFFFFFFu, 6};
  EXPECT_FALSE(polyPolygon(c.dc, four, tooMany));
  EXPECT_FALSE(polyPolygon(c.dc, four, tooSmall));
  EXPECT_FALSE(polyPolygon(c.dc, four, overflow));
  EXPECT_FALSE(polyPolygon(c.dc, four, {}));
  EXPECT_EQ(c.surface->colorAt(1, 1), kWhite);
  // Extreme coordinates are exact and quick: a huge triangle whose long edge
  // passes through the surface, and a sliver far away that touches nothing.
  const Point huge[] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {-8, INT32_MAX}};
  const uint32_t three[] = {3};
  ASSERT_TRUE(polygon(c.dc, huge));
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x)
      ASSERT_EQ(c.surface->colorAt(x, y) == kRed, insideByRule(huge, three, x, y, false))
          << x << "," << y;
  EXPECT_EQ(c.surface->colorAt(0, 0), kRed);
  Canvas d(8, 8);
  selectFill(d.dc, kRed);
  const Point far[] = {{INT32_MAX, 0}, {INT32_MAX - 1, 8}, {INT32_MAX, INT32_MAX}};
  ASSERT_TRUE(polygon(d.dc, far));
  EXPECT_EQ(d.surface->colorAt(7, 4), kWhite);
}

}  // namespace
}  // namespace zel::gdi
