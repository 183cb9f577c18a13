// Transfers: format conversion rules, clipping, overlap, stretching, brushes.
#include <gtest/gtest.h>

#include <random>

#include "gdi/blit.h"
#include "gdi/device_context.h"
#include "gdi/rop3.h"
#include "gdi/tests/canvas.h"
#include "gdi/tests/format_cases.h"
#include "gdi/tests/reference_image.h"

namespace zel::gdi {
namespace {

using namespace testing;

TEST(BitBlt, MonochromeSourceTakesTheDestinationTextAndBackgroundColours) {
  Canvas c(4, 1);
  auto mono = Surface::createMonochrome(4, 1);
  mono->setRawAt(1, 0, 1);
  mono->setRawAt(3, 0, 1);
  DeviceContext src(c.display);
  src.selectBitmap(mono);
  src.setTextColor(kGreen);  // the source context's colours do not matter
  c.dc.setTextColor(kRed);
  c.dc.setBkColor(kBlue);
  ASSERT_TRUE(bitBlt(c.dc, 0, 0, 4, 1, &src, 0, 0, kSrcCopy));
  EXPECT_EQ(c.surface->colorAt(0, 0), kRed);
  EXPECT_EQ(c.surface->colorAt(1, 0), kBlue);
  EXPECT_EQ(c.surface->colorAt(2, 0), kRed);
  EXPECT_EQ(c.surface->colorAt(3, 0), kBlue);
}

TEST(BitBlt, ColourSourceOnMonochromeIsWhiteWhereItMatchesTheSourceBackground) {
  Canvas c(3, 1);
  c.surface->setRawAt(0, 0, c.surface->rawOfColor(kRed));
  c.surface->setRawAt(1, 0, c.surface->rawOfColor(kBlue));
  c.surface->setRawAt(2, 0, c.surface->rawOfColor(kRed));
  c.dc.setBkColor(kRed);
  DeviceContext mono(c.display);  // holds its 1x1 monochrome bitmap
  mono.selectBitmap(Surface::createMonochrome(3, 1));
  ASSERT_TRUE(bitBlt(mono, 0, 0, 3, 1, &c.dc, 0, 0, kSrcCopy));
  EXPECT_EQ(mono.surface().rawAt(0, 0), 1u);
  EXPECT_EQ(mono.surface().rawAt(1, 0), 0u);
  EXPECT_EQ(mono.surface().rawAt(2, 0), 1u);
}

TEST(BitBlt, ColourSourceOnAOneBitDibSectionTakesTheNearestTableEntry) {
  // Table blue, yellow; the source's background colour is blue, so the
  // monochrome-bitmap rule would give 1 for blue pixels alone.
  constexpr ColorRef kYellow = rgb(255, 255, 0);
  const std::vector<RgbQuad> srcTable = {quadOf(kBlue),          quadOf(kYellow),
                                         quadOf(rgb(0, 0, 200)), quadOf(rgb(200, 200, 0)),
                                         quadOf(kWhite),         quadOf(rgb(20, 20, 90))};
  const uint32_t want[] = {0, 1, 0, 1, 1, 0};
  const int32_t n = int32_t(srcTable.size());
  testing::FormatCase oneBit = testing::allDibFormats()[0];
  for (const auto& from : testing::allDibFormats()) {
    if (from.header.bitCount == 1) continue;
    SCOPED_TRACE(from.name);
    auto a = testing::makeDib(from, n, 1, true, srcTable);
    for (int32_t x = 0; x < n; ++x)
      a->setRawAt(x, 0, a->rawOfColor(colorOf(srcTable[size_t(x)])));
    auto display = Display::trueColor();
    DeviceContext src(display), dst(display);
    src.selectBitmap(a);
    src.setBkColor(kBlue);
    for (bool stretched : {false, true}) {
      auto b = testing::makeDib(oneBit, 2 * n, 1, false, {quadOf(kBlue), quadOf(kYellow)});
      dst.selectBitmap(b);
      const int32_t w = stretched ? 2 * n : n;
      ASSERT_TRUE(stretchBlt(dst, 0, 0, w, 1, &src, 0, 0, n, 1, kSrcCopy));
      for (int32_t x = 0; x < w; ++x) {
        EXPECT_EQ(b->rawAt(x, 0), want[stretched ? x / 2 : x]) << stretched << " " << x;
      }
    }
  }
}

TEST(BitBlt, ConvertsColoursBetweenUnlikeFormats) {
  const std::vector<RgbQuad> table = {quadOf(kBlack), quadOf(kRed), quadOf(kGreen), quadOf(kBlue),
                                      quadOf(kWhite)};
  for (const auto& from : testing::allDibFormats()) {
    if (from.header.bitCount == 1) continue;
    for (const auto& to : testing::allDibFormats()) {
      if (to.header.bitCount == 1) continue;
      SCOPED_TRACE(from.name + " -> " + to.name);
      auto a = testing::makeDib(from, 5, 1, false, table);
      auto b = testing::makeDib(to, 5, 1, true, {table.rbegin(), table.rend()});
      for (int32_t x = 0; x < 5; ++x)
        a->setRawAt(x, 0, a->rawOfColor(colorOf(table[size_t(x)])));
      auto display = Display::trueColor();
      DeviceContext src(display), dst(display);
      src.selectBitmap(a);
      dst.selectBitmap(b);
      ASSERT_TRUE(bitBlt(dst, 0, 0, 5, 1, &src, 0, 0, kSrcCopy));
      for (int32_t x = 0; x < 5; ++x)
        EXPECT_EQ(b->colorAt(x, 0), colorOf(table[size_t(x)]));
    }
  }
}

TEST(BitBlt, OverlappingCopiesWithinOneSurfaceMoveThePicture) {
  const Point moves[] = {{1, 1}, {-1, -1}, {2, 0}, {-2, 0}, {0, 2}, {0, -2}, {1, -1}};
  for (const Point m : moves) {
    Canvas c(6, 6);
    for (int32_t y = 0; y < 6; ++y) {
      for (int32_t x = 0; x < 6; ++x)
        c.surface->setRawAt(x, y, uint32_t(y * 6 + x));
    }
    const Surface before = *c.surface;
    ASSERT_TRUE(bitBlt(c.dc, 2 + m.x, 2 + m.y, 2, 2, &c.dc, 2, 2, kSrcCopy));
    for (int32_t y = 0; y < 2; ++y) {
      for (int32_t x = 0; x < 2; ++x) {
        EXPECT_EQ(c.surface->rawAt(2 + m.x + x, 2 + m.y + y), before.rawAt(2 + x, 2 + y))
            << "move " << m.x << "," << m.y;
      }
    }
  }
}

TEST(BitBlt, ClipsToTheClipAndToBothSurfacesWhateverTheArguments) {
  struct Case {
    int32_t x, y, w, h, sx, sy;
  } cases[] = {
      {-5, -5, 10, 10, 0, 0},
      {2, 2, INT32_MAX, INT32_MAX, 0, 0},
      {INT32_MAX, 0, 5, 5, 0, 0},
      {INT32_MIN, INT32_MIN, INT32_MAX, 3, 0, 0},
      {0, 0, 8, 8, INT32_MIN, 5},
      {0, 0, 8, 8, INT32_MAX - 1, INT32_MAX},
      {7, 7, -INT32_MAX, -9, 3, 3},
      {0, 0, 8, 8, -3, -2},
      {1, 1, INT32_MIN, INT32_MIN, 0, 0},
  };
  for (const auto& k : cases) {
    Canvas dst(8, 8, kWhite);
    Canvas src(4, 4, kRed);
    dst.dc.setClip(Rect{1, 1, 7, 7});
    EXPECT_TRUE(bitBlt(dst.dc, k.x, k.y, k.w, k.h, &src.dc, k.sx, k.sy, kSrcCopy));
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 8; ++x) {
        if (x == 0 || y == 0 || x == 7 || y == 7) {
          EXPECT_EQ(dst.surface->colorAt(x, y), kWhite) << x << "," << y;
        }
      }
    }
  }
  // Sources outside the source leave the destination alone: only the 4x4
  // source lands.
  Canvas dst(8, 8, kWhite);
  Canvas src(4, 4, kRed);
  EXPECT_TRUE(bitBlt(dst.dc, 0, 0, 8, 8, &src.dc, -2, -2, kSrcCopy));
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
      EXPECT_EQ(dst.surface->colorAt(x, y), inside ? kRed : kWhite) << x << "," << y;
    }
  }
}

TEST(BitBlt, RefusesSourceOperationsWithoutASource) {
  Canvas c(2, 2);
  EXPECT_FALSE(bitBlt(c.dc, 0, 0, 2, 2, nullptr, 0, 0, kSrcCopy));
  EXPECT_FALSE(patBlt(c.dc, 0, 0, 2, 2, kSrcCopy));
  EXPECT_TRUE(patBlt(c.dc, 0, 0, 2, 2, kDstInvert));
  EXPECT_EQ(c.surface->colorAt(1, 1), kBlack);
}

TEST(PatBlt, NegativeSizesFillFromTheOtherCorner) {
  Canvas c(5, 5);
  c.dc.selectBrush(Brush::solid(kBlue));
  ASSERT_TRUE(patBlt(c.dc, 4, 4, -2, -3, kPatCopy));
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      const bool inside = x >= 2 && x < 4 && y >= 1 && y < 4;
      EXPECT_EQ(c.surface->colorAt(x, y), inside ? kBlue : kWhite) << x << "," << y;
    }
  }
}

TEST(PatBlt, HollowBrushesDrawNothing) {
  Canvas c(3, 3, kGreen);
  c.dc.selectBrush(Brush::hollow());
  EXPECT_TRUE(patBlt(c.dc, 0, 0, 3, 3, kPatCopy));
  EXPECT_EQ(c.surface->colorAt(1, 1), kGreen);
}

// The pictures of the six hatches are not written down anywhere this project
// can reach; the references hold the hatch cells as the platform is known to
// draw them (row 3 and column 4 for the straight lines, diagonals through the
// cell's corners).
TEST(PatBlt, HatchBrushesMatchTheirReferencesInBothBackgroundModes) {
  const char* names[] = {"horizontal", "vertical", "fdiagonal", "bdiagonal", "cross", "diagcross"};
  for (int style = 0; style < 6; ++style) {
    for (BkMode mode : {BkMode::Opaque, BkMode::Transparent}) {
      Canvas c(10, 10, kGreen);
      c.dc.selectBrush(Brush::hatched(style, kRed));
      c.dc.setBkColor(kWhite);
      c.dc.setBkMode(mode);
      ASSERT_TRUE(patBlt(c.dc, 0, 0, 10, 10, kPatCopy));
      const std::string name = std::string("hatch_") + names[style] +
                               (mode == BkMode::Opaque ? "_opaque" : "_transparent");
      EXPECT_TRUE(testing::matchesReference(*c.surface, name));
    }
  }
  EXPECT_EQ(Brush::hatched(6, kRed), nullptr);
}

TEST(PatBlt, BrushOriginShiftsThePattern) {
  Canvas a(10, 10, kGreen), b(10, 10, kGreen);
  a.dc.selectBrush(Brush::hatched(4, kRed));
  b.dc.selectBrush(Brush::hatched(4, kRed));
  b.dc.setBrushOrigin(Point{2, 3});
  patBlt(a.dc, 0, 0, 10, 10, kPatCopy);
  patBlt(b.dc, 0, 0, 10, 10, kPatCopy);
  for (int32_t y = 3; y < 10; ++y) {
    for (int32_t x = 2; x < 10; ++x) {
      EXPECT_EQ(b.surface->colorAt(x, y), a.surface->colorAt(x - 2, y - 3));
    }
  }
}

TEST(PatBlt, MonochromePatternBrushesUseTextAndBackgroundColours) {
  auto mono = Surface::createMonochrome(2, 2);
  mono->setRawAt(0, 0, 1);
  mono->setRawAt(1, 1, 1);
  Canvas c(4, 2);
  c.dc.selectBrush(Brush::fromPattern(*mono));
  c.dc.setTextColor(kRed);
  c.dc.setBkColor(kBlue);
  ASSERT_TRUE(patBlt(c.dc, 0, 0, 4, 2, kPatCopy));
  EXPECT_EQ(c.surface->colorAt(0, 0), kBlue);
  EXPECT_EQ(c.surface->colorAt(1, 0), kRed);
  EXPECT_EQ(c.surface->colorAt(2, 0), kBlue);
  EXPECT_EQ(c.surface->colorAt(3, 1), kBlue);
  EXPECT_EQ(c.surface->colorAt(2, 1), kRed);
}

TEST(PatBlt, PatternBrushesKeepTheirOwnCopyOfTheBitmap) {
  auto bitmap = Surface::createMonochrome(1, 1);
  auto brush = Brush::fromPattern(*bitmap);
  bitmap->setRawAt(0, 0, 1);
  Canvas c(1, 1);
  c.dc.selectBrush(brush);
  patBlt(c.dc, 0, 0, 1, 1, kPatCopy);
  EXPECT_EQ(c.surface->colorAt(0, 0), kBlack);  // text colour: the copy's 0 bit
}

// Pixel sampling of the platform's stretch is not written down anywhere
// reachable; these cases fix what this layer does: destination pixel i takes
// source pixels [i * sw / dw, (i + 1) * sw / dw).
TEST(StretchBlt, EnlargesByRepeatingAndShrinksByTheStretchMode) {
  Canvas src(4, 1);
  const ColorRef line[4] = {kBlack, kWhite, kWhite, kWhite};
  for (int32_t x = 0; x < 4; ++x)
    src.surface->setRawAt(x, 0, src.surface->rawOfColor(line[x]));

  Canvas big(8, 1, kGreen);
  ASSERT_TRUE(stretchBlt(big.dc, 0, 0, 8, 1, &src.dc, 0, 0, 4, 1, kSrcCopy));
  for (int32_t x = 0; x < 8; ++x)
    EXPECT_EQ(big.surface->colorAt(x, 0), line[x / 2]) << x;

  struct Case {
    StretchMode mode;
    ColorRef first;
  } cases[] = {{StretchMode::BlackOnWhite, kBlack},
               {StretchMode::WhiteOnBlack, kWhite},
               {StretchMode::ColorOnColor, kBlack},
               {StretchMode::Halftone, rgb(127, 127, 127)}};
  for (const auto& k : cases) {
    Canvas small(2, 1, kGreen);
    small.dc.setStretchMode(k.mode);
    ASSERT_TRUE(stretchBlt(small.dc, 0, 0, 2, 1, &src.dc, 0, 0, 4, 1, kSrcCopy));
    EXPECT_EQ(small.surface->colorAt(0, 0), k.first) << int(k.mode);
    EXPECT_EQ(small.surface->colorAt(1, 0), kWhite) << int(k.mode);
  }
}

struct MirrorCase {
  const char* name;
  int32_t x, y, w, h, sx, sy, sw, sh;
  const char* want;  // 3 x 3 destination, row by row: source pixel 0..3, '.' untouched
};

TEST(StretchBlt, ANegativeExtentFacingAPositiveOneMirrorsFromTheOriginIncluded) {
  // Source 2 x 2 holding pixels 0 1 / 2 3.
  const MirrorCase cases[] = {
      {"destination width", 1, 0, -2, 2, 0, 0, 2, 2, "10.32...."},
      {"destination height", 0, 1, 2, -2, 0, 0, 2, 2, "23.01...."},
      {"source width", 0, 0, 2, 2, 1, 0, -2, 2, "10.32...."},
      {"source height", 0, 0, 2, 2, 0, 1, 2, -2, "23.01...."},
      {"both widths negative", 2, 0, -2, 2, 2, 0, -2, 2, "01.23...."},
      {"all four negative", 2, 2, -2, -2, 2, 2, -2, -2, "01.23...."},
      {"mirror while enlarging", 2, 0, -3, 3, 0, 0, 2, 2, "110110332"},
      {"mirror while shrinking", 0, 0, 1, 1, 1, 1, -2, -2, "3........"},
  };
  Canvas src(2, 2);
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 2; ++x)
      src.surface->setRawAt(x, y, uint32_t(y * 2 + x));
  }
  src.dc.setStretchMode(StretchMode::ColorOnColor);
  for (const MirrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas dst(3, 3);
    dst.dc.setStretchMode(StretchMode::ColorOnColor);
    ASSERT_TRUE(stretchBlt(dst.dc, c.x, c.y, c.w, c.h, &src.dc, c.sx, c.sy, c.sw, c.sh, kSrcCopy));
    std::string got;
    for (int32_t y = 0; y < 3; ++y) {
      for (int32_t x = 0; x < 3; ++x) {
        const uint32_t v = dst.surface->rawAt(x, y) & 0xFFFFFF;
        got += v < 4 ? char('0' + v) : '.';
      }
    }
    EXPECT_EQ(got, c.want);
    // The drawn rectangle is the one stretchedRect names.
    const Rect drawn = stretchedRect(c.x, c.y, c.w, c.h, c.sw, c.sh).intersect(Rect{0, 0, 3, 3});
    for (int32_t y = 0; y < 3; ++y) {
      for (int32_t x = 0; x < 3; ++x)
        EXPECT_EQ(got[size_t(y * 3 + x)] != '.', drawn.contains(x, y)) << x << "," << y;
    }
  }
}

TEST(StretchBlt, SurvivesHugeAndDegenerateSizes) {
  Canvas src(4, 4, kRed), dst(6, 6);
  EXPECT_FALSE(stretchBlt(dst.dc, 0, 0, 0, 5, &src.dc, 0, 0, 4, 4, kSrcCopy));
  EXPECT_FALSE(stretchBlt(dst.dc, 0, 0, 5, 5, &src.dc, 0, 0, 0, 4, kSrcCopy));
  EXPECT_TRUE(
      stretchBlt(dst.dc, -100000, -100000, INT32_MAX, INT32_MAX, &src.dc, 0, 0, 4, 4, kSrcCopy));
  EXPECT_EQ(dst.surface->colorAt(5, 5), kRed);
  EXPECT_TRUE(stretchBlt(dst.dc, 0, 0, 6, 6, &src.dc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX,
                         kSrcCopy));
  EXPECT_TRUE(stretchBlt(dst.dc, 0, 0, 6, 6, &src.dc, 2, 2, INT32_MIN, INT32_MIN, kSrcCopy));
}

TEST(StretchBlt, WithinOneSurfaceReadsTheUnchangedPicture) {
  Canvas c(4, 1);
  for (int32_t x = 0; x < 4; ++x)
    c.surface->setRawAt(x, 0, uint32_t(x));
  ASSERT_TRUE(stretchBlt(c.dc, 0, 0, 4, 1, &c.dc, 0, 0, 2, 1, kSrcCopy));
  const uint32_t want[4] = {0, 0, 1, 1};
  for (int32_t x = 0; x < 4; ++x)
    EXPECT_EQ(c.surface->rawAt(x, 0), want[x]);
}

}  // namespace
}  // namespace zel::gdi

namespace zel::gdi {
namespace {

// Monochrome surfaces are worked on a byte at a time; every bit offset of
// source and destination, overlapping copies within one surface and hatches
// whose gaps leave the destination alone must still give per-pixel results.
TEST(BitBlt, MonochromeTransfersHoldAtEveryBitOffsetAndOverlap) {
  std::mt19937 rng(5);
  auto display = Display::trueColor();
  for (int32_t dx = -9; dx <= 9; ++dx) {
    for (int32_t dy = -2; dy <= 2; ++dy) {
      for (uint32_t rop : {kSrcCopy, kSrcInvert, uint32_t(0x00E20746)}) {
        auto s = Surface::createMonochrome(37, 9);
        for (int32_t y = 0; y < 9; ++y)
          for (int32_t x = 0; x < 37; ++x)
            s->setRawAt(x, y, rng() & 1);
        const Surface before = *s;
        DeviceContext dc(display);
        dc.selectBitmap(s);
        dc.selectBrush(Brush::hatched(int(HatchStyle::DiagonalCross), kBlack));
        dc.setBkMode(BkMode::Transparent);
        const Rect r{11, 2, 29, 7};
        ASSERT_TRUE(bitBlt(dc, r.left, r.top, int32_t(r.width()), int32_t(r.height()), &dc,
                           r.left - dx, r.top - dy, rop));
        for (int32_t y = 0; y < 9; ++y)
          for (int32_t x = 0; x < 37; ++x) {
            uint32_t want = before.rawAt(x, y);
            // Pixels whose source lies outside the surface are clipped away.
            if (r.contains(x, y) && s->bounds().contains(x - dx, y - dy)) {
              const bool line = (hatchRows(HatchStyle::DiagonalCross)[y & 7] >> (7 - (x & 7))) & 1;
              const uint32_t p = 0;                                  // black hatch lines
              if (ropUsesPattern(ropIndex(rop)) && !line) continue;  // gap: unchanged
              want = ropEvaluate(ropIndex(rop), p, before.rawAt(x - dx, y - dy), want) & 1;
            }
            ASSERT_EQ(s->rawAt(x, y), want) << "dx " << dx << " dy " << dy << " rop " << std::hex
                                            << rop << std::dec << " at " << x << "," << y;
          }
      }
    }
  }
}

// Copies and ORs from another monochrome surface (how glyphs are gathered)
// take their own path: every bit offset, edges of both surfaces included.
TEST(BitBlt, MonochromeCopyAndOrFromAnotherSurfaceAtEveryBitOffset) {
  std::mt19937 rng(7);
  auto display = Display::trueColor();
  auto random = [&rng](int32_t w, int32_t h) {
    auto m = Surface::createMonochrome(w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        m->setRawAt(x, y, rng() & 1);
    return m;
  };
  for (int32_t sx = 0; sx <= 17; ++sx) {
    for (int32_t left = 0; left <= 9; ++left) {
      for (uint32_t rop : {kSrcCopy, kSrcPaint}) {
        auto src = random(29, 3);
        auto dst = random(41, 3);
        const Surface before = *dst;
        DeviceContext sdc(display), ddc(display);
        sdc.selectBitmap(src);
        ddc.selectBitmap(dst);
        const int32_t w = 23;
        ASSERT_TRUE(bitBlt(ddc, left, 0, w, 3, &sdc, sx, 0, rop));
        for (int32_t y = 0; y < 3; ++y)
          for (int32_t x = 0; x < 41; ++x) {
            uint32_t want = before.rawAt(x, y);
            if (x >= left && x < left + w && x - left + sx < 29) {
              const uint32_t bit = src->rawAt(x - left + sx, y);
              want = rop == kSrcCopy ? bit : want | bit;
            }
            ASSERT_EQ(dst->rawAt(x, y), want)
                << "sx " << sx << " left " << left << " rop " << std::hex << rop << std::dec
                << " at " << x << "," << y;
          }
      }
    }
  }
}

}  // namespace
}  // namespace zel::gdi
