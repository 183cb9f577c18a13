// Pens: creation rules, geometric wide lines (end caps, joins, dashes,
// brushes), cosmetic extended styles, and hostile widths and points.
#include <gtest/gtest.h>

#include "gdi/lines.h"
#include "gdi/path.h"
#include "gdi/polygon.h"
#include "gdi/tests/canvas.h"
#include "gdi/tests/reference_image.h"

namespace zel::gdi {
namespace {

using namespace testing;

constexpr uint32_t kCapRound = 0x000, kCapSquare = 0x100, kCapFlat = 0x200;
constexpr uint32_t kJoinRound = 0x0000, kJoinBevel = 0x1000, kJoinMiter = 0x2000;

std::shared_ptr<Pen> geometric(uint32_t style, int32_t width, ColorRef color = kRed,
                               std::vector<uint32_t> user = {}) {
  return Pen::extended(kPenGeometric | style, width, Brush::solid(color), std::move(user));
}

struct WideCase {
  const char* reference;
  int32_t w, h;
  uint32_t style;
  int32_t width;
  std::vector<Point> points;
};

TEST(WidePen, LinesMatchTheirReferencePictures) {
  const WideCase cases[] = {
      {"wide_flat", 12, 7, kCapFlat, 3, {{2, 3}, {9, 3}}},
      {"wide_square", 12, 7, kCapSquare, 3, {{2, 3}, {9, 3}}},
      {"wide_round", 16, 9, kCapRound, 5, {{4, 4}, {10, 4}}},
      {"wide_miter", 14, 12, kCapFlat | kJoinMiter, 4, {{2, 2}, {10, 2}, {10, 10}}},
      {"wide_bevel", 14, 12, kCapFlat | kJoinBevel, 4, {{2, 2}, {10, 2}, {10, 10}}},
      {"wide_round_join", 16, 13, kCapFlat | kJoinRound, 5, {{3, 3}, {11, 3}, {11, 11}}},
      {"wide_diagonal", 15, 11, kCapFlat, 3, {{2, 2}, {12, 8}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    Canvas canvas(c.w, c.h);
    canvas.dc.selectPen(geometric(c.style, c.width));
    ASSERT_TRUE(polyline(canvas.dc, c.points));
    EXPECT_TRUE(matchesReference(*canvas.surface, c.reference));
  }
}

TEST(WidePen, SharpJoinsBeyondTheMiterLimitAreBevelled) {
  // A turn of nearly 180 degrees: the miter would reach about 40 widths
  // out, beyond the limit of 10, so the join is bevelled; the tip far to the
  // right stays empty.
  Canvas miter(60, 12), bevel(60, 12);
  const Point pts[] = {{2, 4}, {30, 5}, {2, 6}};
  miter.dc.selectPen(geometric(kCapFlat | kJoinMiter, 4));
  bevel.dc.selectPen(geometric(kCapFlat | kJoinBevel, 4));
  ASSERT_TRUE(polyline(miter.dc, pts));
  ASSERT_TRUE(polyline(bevel.dc, pts));
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 60; ++x)
      ASSERT_EQ(miter.surface->colorAt(x, y), bevel.surface->colorAt(x, y)) << x << "," << y;
  EXPECT_EQ(miter.surface->colorAt(35, 5), kWhite);
}

TEST(WidePen, DashesAreCutBeforeWideningAndEachHasItsCaps) {
  // Width 2, flat caps: a dash is 3 widths (6 pixels), a gap 1 width.
  Canvas c(20, 4);
  c.dc.selectPen(geometric(kCapFlat | uint32_t(PenStyle::Dash), 2));
  const Point pts[] = {{0, 2}, {20, 2}};
  ASSERT_TRUE(polyline(c.dc, pts));
  for (int32_t x = 0; x < 20; ++x) {
    const bool on = x % 8 < 6;
    EXPECT_EQ(c.surface->colorAt(x, 1) == kRed, on) << x;
    EXPECT_EQ(c.surface->colorAt(x, 2) == kRed, on) << x;
    EXPECT_EQ(c.surface->colorAt(x, 3), kWhite) << x;
  }
  // A user style {3, 1, 2} is odd: its second turn starts with a gap, so the
  // pattern is on 3, off 1, on 2, off 3, on 1, off 2 (12 pixels).
  Canvas u(24, 4);
  u.dc.selectPen(geometric(kCapFlat | uint32_t(PenStyle::UserStyle), 2, kRed, {3, 1, 2}));
  ASSERT_TRUE(polyline(u.dc, pts));
  const char* expected = "RRR.RR...R..RRR.RR...R..";
  for (int32_t x = 0; x < 20; ++x)
    EXPECT_EQ(u.surface->colorAt(x, 2) == kRed, expected[x] == 'R') << x;
}

TEST(WidePen, PaintsWithItsBrushByTheMixMode) {
  // A hatched brush pen in transparent mode: only the hatch lines inside
  // the widened line change, each inverted once by XOR.
  Canvas c(16, 16, kBlack);
  auto pen =
      Pen::extended(kPenGeometric | kCapFlat, 8, Brush::hatched(int(HatchStyle::Vertical), kWhite));
  ASSERT_TRUE(pen);
  c.dc.selectPen(pen);
  c.dc.setBkMode(BkMode::Transparent);
  c.dc.setRop2(int(Rop2::XorPen));
  const Point pts[] = {{0, 8}, {16, 8}};
  ASSERT_TRUE(polyline(c.dc, pts));
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x)
      ASSERT_EQ(c.surface->colorAt(x, y), (y >= 4 && y < 12 && x % 8 == 4) ? kWhite : kBlack)
          << x << "," << y;
}

TEST(WidePen, ClosedFiguresJoinAtTheStartAndCrossingsPaintOnce) {
  // A closed square stroked 4 wide with miter joins XOR-ed onto black: the
  // frame from 0 to 12 is white everywhere, corners included, and the hole
  // 4..8 stays black.
  Canvas c(14, 14, kBlack);
  c.dc.selectPen(geometric(kCapFlat | kJoinMiter, 4, kWhite));
  c.dc.setRop2(int(Rop2::XorPen));
  const Point square[] = {{2, 2}, {10, 2}, {10, 10}, {2, 10}};
  ASSERT_TRUE(beginPath(c.dc));
  ASSERT_TRUE(polygon(c.dc, square));
  ASSERT_TRUE(endPath(c.dc));
  ASSERT_TRUE(strokePath(c.dc));
  for (int32_t y = 0; y < 14; ++y)
    for (int32_t x = 0; x < 14; ++x) {
      const bool frame = x < 12 && y < 12 && !(x >= 4 && x < 8 && y >= 4 && y < 8);
      ASSERT_EQ(c.surface->colorAt(x, y), frame ? kWhite : kBlack) << x << "," << y;
    }
}

TEST(Pen, CreationFollowsThePenRules) {
  // Plain creation: wide styled pens draw solid with round caps.
  auto wide = Pen::create(int(PenStyle::Dash), 3, kRed);
  ASSERT_TRUE(wide);
  EXPECT_TRUE(wide->geometric);
  EXPECT_EQ(wide->style, PenStyle::Solid);
  EXPECT_EQ(wide->endCap, PenEndCap::Round);
  EXPECT_FALSE(Pen::create(0, 1, kRed)->geometric);
  EXPECT_FALSE(Pen::create(0, -1, kRed));
  // Extended creation.
  const auto solid = Brush::solid(kRed);
  const auto hatch = Brush::hatched(0, kRed);
  EXPECT_TRUE(Pen::extended(kPenCosmetic | uint32_t(PenStyle::Alternate), 1, solid));
  EXPECT_FALSE(Pen::extended(kPenCosmetic, 2, solid));           // cosmetic: one pixel
  EXPECT_FALSE(Pen::extended(kPenCosmetic, 1, hatch));           // cosmetic: solid brush
  EXPECT_FALSE(Pen::extended(kPenGeometric | 8, 3, solid));      // no geometric alternate
  EXPECT_FALSE(Pen::extended(kPenGeometric | 7, 3, solid));      // user style without array
  EXPECT_FALSE(Pen::extended(kPenGeometric, 3, solid, {1, 2}));  // array without user style
  EXPECT_FALSE(Pen::extended(kPenGeometric | 7, 3, solid, {0, 0}));
  EXPECT_FALSE(Pen::extended(kPenGeometric | 7, 3, solid, std::vector<uint32_t>(17, 1)));
  EXPECT_FALSE(Pen::extended(kPenGeometric | 0x300, 3, solid));   // unknown end cap
  EXPECT_FALSE(Pen::extended(kPenGeometric | 0x3000, 3, solid));  // unknown join
  EXPECT_FALSE(Pen::extended(0x20000, 3, solid));                 // unknown type
  EXPECT_FALSE(Pen::extended(kPenGeometric, 3, nullptr));
  auto g = Pen::extended(kPenGeometric | kCapSquare | kJoinBevel, 0, hatch);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 1);
  EXPECT_EQ(g->endCap, PenEndCap::Square);
  EXPECT_EQ(g->join, PenJoin::Bevel);
}

TEST(CosmeticPen, AlternateAndUserStylesLightTheirPixels) {
  const struct {
    uint32_t style;
    std::vector<uint32_t> user;
    const char* expected;
  } cases[] = {
      {uint32_t(PenStyle::Alternate), {}, "R.R.R.R.R.R.R.R."},
      // Odd arrays repeat once more: on 2, off 1, on 1, off 2, on 1, off 1.
      {uint32_t(PenStyle::UserStyle), {2, 1, 1}, "RR.R..R.RR.R..R."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    Canvas canvas(16, 1);
    canvas.dc.selectPen(Pen::extended(kPenCosmetic | c.style, 1, Brush::solid(kRed), c.user));
    canvas.dc.setBkMode(BkMode::Transparent);
    const Point pts[] = {{0, 0}, {16, 0}};
    ASSERT_TRUE(polyline(canvas.dc, pts));
    for (int32_t x = 0; x < 16; ++x)
      EXPECT_EQ(canvas.surface->colorAt(x, 0) == kRed, c.expected[x] == 'R') << x;
  }
}

TEST(WidePen, HostileWidthsAndPointsStayBoundedAndClipped) {
  Canvas c(16, 16);
  c.dc.selectPen(geometric(kCapRound | kJoinRound, INT32_MAX));
  const Point far[] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, 0}};
  ASSERT_TRUE(polyline(c.dc, far));
  EXPECT_EQ(c.surface->colorAt(8, 8), kRed);
  // A one-pixel dash pattern along a line of billions of pixels is cut
  // short instead of stalling.
  Canvas d(16, 16);
  d.dc.selectPen(geometric(kCapFlat | uint32_t(PenStyle::UserStyle), 1, kRed, {1, 1}));
  const Point line[] = {{INT32_MIN, 4}, {INT32_MAX, 4}};
  ASSERT_TRUE(polyline(d.dc, line));
  d.dc.setClip(Rect{2, 2, 6, 6});
  ASSERT_TRUE(polyline(d.dc, far));
  EXPECT_EQ(d.surface->colorAt(10, 10), kWhite);
}

}  // namespace
}  // namespace zel::gdi
