// Brush slots and the block-transfer family: brush styles and their pattern
// origin on both passes, sources from the screen and from cached bitmaps,
// destinations in cached bitmaps, stretches and the copies that keep part of
// the destination.
#include <gtest/gtest.h>

#include "gdi/rop3.h"
#include "remoteview/caches/ddb_slots.h"
#include "remoteview/draw/brush_selection.h"
#include "remoteview/tests/drawing_orders.h"
#include "remoteview/tests/screen_fixture.h"

namespace zel::remoteview {
namespace {

using namespace testing;

constexpr gdi::ColorRef kWhite = gdi::rgb(255, 255, 255);
constexpr gdi::ColorRef kBlack = gdi::rgb(0, 0, 0);
constexpr gdi::ColorRef kRed = gdi::rgb(255, 0, 0);
constexpr gdi::ColorRef kDarkRed = gdi::rgb(128, 0, 0);
constexpr gdi::ColorRef kBlue = gdi::rgb(0, 0, 255);

using Screen = ScreenFixture;

TEST(Brushes, PatternOriginOnBothPasses) {
  // Slot 3 with origin byte 0x25 (x 5, y 2) drawn by 160 while the window
  // shows the screen from (10, 0): the window's pattern origin moves with
  // the view so that both surfaces show the pattern at the same pixels.
  Screen f(40, 16, Size{24, 16}, gdi::Point{10, 0});
  EXPECT_EQ(brushOrigin(0x25, DrawPass{Pass::Offscreen, nullptr, {}, true}), (gdi::Point{5, 2}));
  EXPECT_EQ(brushOrigin(0x25, DrawPass{Pass::Window, nullptr, {10, 0}, false}),
            (gdi::Point{-5, 2}));
  f.run(brushAt(3, 2, 0x0000FF, 2, 0x25).add(patBlt(0, 0, 40, 16, 3)));
  EXPECT_TRUE(f.windowMatchesOffscreen());
  // Forward diagonal hatch through the origin: pixel (5, 2) is on a line.
  EXPECT_EQ(f.offscreen().colorAt(5, 2), kRed);
  EXPECT_EQ(f.offscreen().colorAt(6, 2), kWhite);
  EXPECT_FALSE(f.session.drawing.brushSelected);
  // Both contexts have their origin back.
  EXPECT_EQ(f.session.screen.offscreenDc->brushOrigin(), (gdi::Point{0, 0}));
  EXPECT_EQ(f.session.screen.windowDc->brushOrigin(), (gdi::Point{0, 0}));
}

TEST(Brushes, SlotsOutsideTheTableAndEmptySlots) {
  Screen f(8, 8);
  f.run(brush(15, 0, 0xFF, 0).add(patBlt(0, 0, 8, 8, 4)));
  EXPECT_TRUE(f.traced("Tried to select a brush that doesn't exist: 4"));
  f.run(brush(2, 2, 0, 9));
  EXPECT_TRUE(f.traced("Failed to create a brush style 2, color 0x0, hatch 9"));
  EXPECT_EQ(f.session.drawing.brushes[2].brush, nullptr);
  f.run(brush(2, 4, 0, 0));  // no such style
  EXPECT_EQ(f.session.drawing.brushes[2].brush, nullptr);
}

TEST(Brushes, PaletteIndexColourUsesThePaletteEntry) {
  Screen f(8, 8);
  f.run(brush(1, 0, 0x01000009, 0).add(patBlt(0, 0, 8, 8, 1)));
  EXPECT_EQ(f.offscreen().colorAt(3, 3), gdi::rgb(166, 202, 240));
}

TEST(Brushes, PatternFromAnEightByEightMonochromeDdb) {
  Screen f(16, 8);
  // 8 x 8 monochrome rows 0xF0: left half white (1), right half black (0).
  Bytes ddb = Bytes{119}.u16(5).u16(8).i16(8).u16(8).u8(1).u8(0).u32(32).u16(0);
  for (int y = 0; y < 8; ++y)
    ddb.u8(0xF0).fill(3, 0);
  // 154 with pattern copy, text colour blue and background red: 0 bits
  // take the text colour, 1 bits the background colour.
  f.run(ddb.add(brush(0, 3, 0, 5))
            .add(bitBlt(0, 0, 0, 0, 16, 8, gdi::kPatCopy, 254, 0, 0x0000FF, 0xFF0000)));
  EXPECT_EQ(f.offscreen().colorAt(0, 0), kRed);
  EXPECT_EQ(f.offscreen().colorAt(4, 0), kBlue);
  EXPECT_EQ(f.offscreen().colorAt(8, 7), kRed);
}

TEST(Brushes, PatternFromALargerDdbTakesItsTopLeft) {
  Screen f(16, 16);
  // 10 x 10 bitmap whose pixel (x, y) is palette entry 1 when x < 4, else 9.
  std::vector<uint8_t> pixels;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 12; ++x)
      pixels.push_back(x < 4 ? 1 : 9);
  }
  Bytes ddb = Bytes{119}.u16(6).u16(10).i16(-10).u16(10).u8(8).u8(0).u32(120).u16(0).add(pixels);
  f.run(ddb.add(brush(7, 7, 0, 6)).add(patBlt(0, 0, 16, 16, 7)));
  EXPECT_EQ(f.offscreen().colorAt(0, 0), kDarkRed);
  EXPECT_EQ(f.offscreen().colorAt(4, 0), gdi::rgb(166, 202, 240));
  EXPECT_EQ(f.offscreen().colorAt(8, 9), kDarkRed);  // the pattern repeats every 8
}

TEST(Brushes, PatternFromADibSlot) {
  Screen f(8, 8);
  // 2 x 2 DIB of 24 bits: red, blue / blue, red.
  f.run(Bytes{124}
            .u16(3)
            .u16(2)
            .i16(-2)
            .u16(0)
            .u8(24)
            .u8(0)
            .u32(16)
            .u16(0)
            .add(Bytes{166}.u16(3).u16(0).i16(0).u16(8).u16(2).add(
                Bytes{0, 0, 255, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0}))
            .add(brush(1, 5, 0, 3))
            .add(patBlt(0, 0, 8, 8, 1))
            .add(brush(2, 5, 0, 4))  // an empty slot makes no brush
            .add(patBlt(7, 7, 1, 1, 2)));
  EXPECT_EQ(f.offscreen().colorAt(0, 0), kRed);
  EXPECT_EQ(f.offscreen().colorAt(1, 0), kBlue);
  EXPECT_EQ(f.offscreen().colorAt(2, 1), kBlue);
  EXPECT_EQ(f.session.drawing.brushes[2].brush, nullptr);
  // Without a brush the fill uses what the context holds (white).
  EXPECT_EQ(f.offscreen().colorAt(7, 7), kWhite);
}

// A translation table that shows palette entry 1 as `to`.
Bytes translation(uint8_t table, uint8_t to) {
  Bytes b{143};
  b.u8(table);
  for (int i = 0; i < 256; ++i)
    b.u8(i == 1 ? to : i);
  return b;
}

TEST(Blits, SourceDdbIsRebuiltForTheCurrentTranslation) {
  Screen f(8, 8);
  // Slot 7 arrives while table 1 (entry 1 shown as 2, dark green) is
  // current; 156 copies it while table 2 (entry 1 shown as 4, dark blue) is.
  f.run(translation(1, 2).add(ddbPixels(7, 2, 2, {1, 1, 1, 1})));
  ASSERT_TRUE(prepareDdb(f.session, 7));
  EXPECT_EQ(f.session.caches.ddb[7].bitmap->colorAt(0, 0), gdi::rgb(0, 128, 0));
  f.run(translation(2, 4).add(srcCopy(3, 3, 0, 0, 2, 2, 7)));
  EXPECT_EQ(f.session.caches.ddb[7].translationUsed, 2);
  EXPECT_EQ(f.offscreen().colorAt(3, 3), gdi::rgb(0, 0, 128));
  EXPECT_EQ(f.offscreen().colorAt(4, 4), gdi::rgb(0, 0, 128));
  EXPECT_EQ(f.offscreen().colorAt(5, 5), kWhite);
}

TEST(Blits, CompactFormsDrawAsTheFullForm) {
  const Bytes setUp = ddbPixels(2, 4, 4, {1, 9, 1, 9, 9, 1, 9, 1, 1, 1, 9, 9, 9, 9, 1, 1})
                          .add(brush(1, 2, 0xFF0000, 4));
  struct Case {
    const char* name;
    Bytes compact, full;
  };
  const Case cases[] = {
      {"156", srcCopy(3, 2, 1, 1, 3, 3, 2), bitBlt(3, 2, 1, 1, 3, 3, gdi::kSrcCopy, 2, 255)},
      {"158", Bytes{158}.i16(-1).i16(5).u8(0).u8(1).u8(4).u8(3).u8(2),
       bitBlt(-1, 5, 0, 1, 4, 3, gdi::kSrcCopy, 2, 255)},
      {"160", patBlt(1, 1, 9, 7, 1), bitBlt(1, 1, 0, 0, 9, 7, gdi::kPatCopy, 254, 1)},
      {"162", Bytes{162}.i16(2).i16(0).u8(5).u8(9).u8(1),
       bitBlt(2, 0, 0, 0, 5, 9, gdi::kPatCopy, 254, 1)},
  };
  for (const Case& c : cases) {
    Screen a(12, 12), b(12, 12);
    a.run(Bytes(setUp).add(c.compact));
    b.run(Bytes(setUp).add(c.full));
    int drawn = 0;
    for (int32_t y = 0; y < 12; ++y) {
      for (int32_t x = 0; x < 12; ++x) {
        ASSERT_EQ(a.offscreen().colorAt(x, y), b.offscreen().colorAt(x, y)) << c.name;
        drawn += a.offscreen().colorAt(x, y) != kWhite;
      }
    }
    EXPECT_GT(drawn, 0) << c.name;
  }
}

TEST(Blits, ScreenToScreenOnTheWindowAndOffscreen) {
  Screen f(24, 8, Size{16, 8}, gdi::Point{4, 0});
  // A red square at (4, 0) moved to (12, 2) with the screen as source.
  f.run(fillRect(4, 0, 8, 4, 0x0000FF).add(srcCopy(12, 2, 4, 0, 4, 4, 255)));
  EXPECT_EQ(f.offscreen().colorAt(12, 2), kRed);
  EXPECT_EQ(f.offscreen().colorAt(15, 5), kRed);
  EXPECT_TRUE(f.windowMatchesOffscreen());
  EXPECT_TRUE(f.traced("Screen to screen!  12 2 4 4, from 4 0 Over 8 Up -2"));
}

TEST(Blits, ScreenSourceWithoutOffscreenIsTheWindow) {
  ViewFixture f;
  f.session.screen.offscreenEnabled = false;
  f.startWithScreen(40, 20);
  f.session.screen.resizeWindow(Size{20, 10});
  f.session.screen.origin = gdi::Point{10, 5};
  f.run(fillRect(10, 5, 14, 9, 0x0000FF).add(srcCopy(20, 5, 10, 5, 4, 4, 255)));
  gdi::Surface& w = f.session.screen.windowDc->surface();
  EXPECT_EQ(w.colorAt(10, 0), kRed);
  EXPECT_EQ(w.colorAt(13, 3), kRed);
  EXPECT_EQ(w.colorAt(14, 0), kWhite);
}

TEST(Blits, IntoACachedBitmap) {
  Screen f(8, 8);
  // 157 copies a red screen area into DDB slot 3 (made by 146); 161 paints
  // part of the slot blue with a brush; 156 shows the slot on the screen.
  f.run(fillRect(0, 0, 2, 2, 0x0000FF)
            .add(Bytes{146}.u16(3).u16(0).u16(4).u16(4).u16(4).u16(4))
            .add(Bytes{157}.i16(0).i16(0).i16(0).i16(0).i16(2).i16(2).u8(255).u8(3))
            .add(brush(0, 0, 0xFF0000, 0))
            .add(Bytes{161}.i16(2).i16(2).i16(2).i16(2).u8(0).u8(3))
            .add(srcCopy(4, 4, 0, 0, 4, 4, 3)));
  EXPECT_EQ(f.offscreen().colorAt(4, 4), kRed);
  EXPECT_EQ(f.offscreen().colorAt(5, 5), kRed);
  EXPECT_EQ(f.offscreen().colorAt(6, 6), kBlue);
  EXPECT_EQ(f.offscreen().colorAt(6, 4), kWhite);
  // A destination slot that holds nothing draws nowhere.
  f.run(Bytes{161}.i16(0).i16(0).i16(8).i16(8).u8(0).u8(9));
  EXPECT_EQ(f.offscreen().colorAt(0, 7), kWhite);
}

TEST(Blits, RasterOperationWithSourceAndBrush) {
  Screen f(8, 8);
  // SRCINVERT of palette entry 9 (166, 202, 240) over white.
  f.run(ddbPixels(1, 2, 1, {9, 9}).add(bitBlt(0, 0, 0, 0, 2, 1, gdi::kSrcInvert, 1, 255)));
  EXPECT_EQ(f.offscreen().colorAt(0, 0), gdi::rgb(89, 53, 15));
}

TEST(Stretch, WindowAsSourceAsksForWhatItCannotShow) {
  ViewFixture f;
  f.session.screen.offscreenEnabled = false;
  f.startWithScreen(100, 100);
  f.session.screen.resizeWindow(Size{20, 20});
  f.session.screen.origin = gdi::Point{10, 10};
  ASSERT_TRUE(f.session.upstream.flush(f.transport));
  // Source (20, 10, 20 x 10) of which the window shows x 20..29: the right
  // half of the doubled destination at (10, 20, 40 x 20) must be redrawn.
  f.run(Bytes{132}
            .i16(10)
            .i16(20)
            .i16(40)
            .i16(20)
            .i16(20)
            .i16(10)
            .i16(20)
            .i16(10)
            .u32(gdi::kSrcCopy)
            .add(noClip())
            .u32(0xFFFFFF)
            .u32(0)
            .u16(255)
            .u8(255));
  const auto sent = f.session.upstream.snapshot();
  ASSERT_EQ(f.session.upstream.length(), 9u);
  EXPECT_EQ(sent[0], 5);
  auto i16 = [&](size_t at) { return int16_t(sent[at] | (sent[at + 1] << 8)); };
  EXPECT_EQ(i16(1), 30);
  EXPECT_EQ(i16(3), 20);
  EXPECT_EQ(i16(5), 50);
  EXPECT_EQ(i16(7), 40);
}

TEST(Stretch, FromADdbWithClip) {
  Screen f(16, 16);
  f.run(ddbPixels(4, 2, 2, {9, 1, 1, 9})
            .add(Bytes{132}
                     .i16(0)
                     .i16(0)
                     .i16(8)
                     .i16(8)
                     .i16(0)
                     .i16(0)
                     .i16(2)
                     .i16(2)
                     .u32(gdi::kSrcCopy)
                     .add(clipRect(0, 0, 6, 16))
                     .u32(0xFFFFFF)
                     .u32(0)
                     .u16(4)
                     .u8(255)));
  EXPECT_EQ(f.offscreen().colorAt(0, 0), gdi::rgb(166, 202, 240));
  EXPECT_EQ(f.offscreen().colorAt(5, 0), kDarkRed);
  EXPECT_EQ(f.offscreen().colorAt(6, 0), kWhite);  // clipped
  EXPECT_EQ(f.session.screen.offscreenDc->clip(), std::nullopt);
}

// A DIB slot (124) of `bits` per pixel and a signed height (negative:
// top-down), its rows given in storage order (166); indexed slots take a
// table of `colours` 0x00RRGGBB (127).
Bytes dibWithRows(uint16_t slot, uint8_t bits, uint16_t width, int height, const Bytes& rows,
                  std::initializer_list<uint32_t> colours = {}) {
  const uint16_t rowBytes = uint16_t((bits * width + 31) / 32 * 4);
  const uint16_t count = uint16_t(height < 0 ? -height : height);
  Bytes order = dibCreate(slot, width, int16_t(height), bits, uint16_t(colours.size()));
  if (colours.size() > 0) {
    Bytes table = Bytes{127}.u16(slot).u16(uint32_t(colours.size()));
    for (uint32_t c : colours)
      table.u8(c).u8(c >> 8).u8(c >> 16).u8(0);
    order.add(table);
  }
  return order.add(Bytes{166}.u16(slot).u16(0).i16(0).u16(rowBytes).u16(count).add(rows));
}

// A DIB slot of 32-bit pixels given top-down.
Bytes dib32(uint16_t slot, uint16_t width, uint16_t height, std::initializer_list<uint32_t> px) {
  Bytes rows;
  for (uint32_t p : px)
    rows.u32(p);
  return dibWithRows(slot, 32, width, -int(height), rows);
}

TEST(Copies, MaskedCopyPicksTheOperationByMaskOfAnyDepth) {
  // Mask rows 1010 (top) and 0101 (bottom); source: red pixels. Foreground
  // SRCCOPY, background keeps the destination (0xAA): red where the mask is
  // 1. A mask slot of more bits per pixel is read as one bit per pixel.
  struct MaskCase {
    const char* name;
    uint8_t bits;
    int height;  // negative: top-down
    Bytes rows;  // storage order
  } cases[] = {
      {"1 bit bottom-up", 1, 2, Bytes{0x50, 0, 0, 0, 0xA0, 0, 0, 0}},
      {"1 bit top-down", 1, -2, Bytes{0xA0, 0, 0, 0, 0x50, 0, 0, 0}},
      {"8 bits bottom-up", 8, 2, Bytes{0x50, 0, 0, 0, 0xA0, 0, 0, 0}},
      {"8 bits top-down", 8, -2, Bytes{0xA0, 0, 0, 0, 0x50, 0, 0, 0}},
      {"32 bits top-down", 32, -2, Bytes{0xA0}.fill(15, 0).add(Bytes{0x50}.fill(15, 0))},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    Screen f(8, 4, Size{8, 4});
    const uint32_t red = 0xFF0000;
    f.run(dib32(1, 4, 2, {red, red, red, red, red, red, red, red})
              .add(dibWithRows(2, c.bits, 4, c.height, c.rows))
              .add(maskedCopy(2, 1, 4, 2, 0xAACC)));
    const char* want[2] = {"RWRW", "WRWR"};
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(f.offscreen().colorAt(2 + x, 1 + y), want[y][x] == 'R' ? kRed : kWhite)
            << x << "," << y;
      }
    }
    EXPECT_TRUE(f.windowMatchesOffscreen());
  }
}

TEST(Copies, DibSlotStretchDrawsWithTheOrdersBrushAndMirrors) {
  // Order 139 from a 32-bit slot (copied as a bitmap) and from an 8-bit one
  // (drawn through its colour table), with brush slot 3 solid blue.
  struct StretchCase {
    const char* name;
    Bytes slot;  // slot 1, 2 x 1: white, red
    int x, w;    // destination columns on row 1, height 1
    uint32_t rop;
    gdi::ColorRef want[6];  // columns 0..5 of row 1
  };
  const Bytes slot32 = dib32(1, 2, 1, {0xFFFFFF, 0xFF0000});
  const Bytes slot8 = dibWithRows(1, 8, 2, -1, Bytes{0, 1, 0, 0}, {0xFFFFFF, 0xFF0000});
  constexpr uint32_t kMergeCopy = 0xC000CA;  // source AND pattern
  const gdi::ColorRef W = kWhite, B = kBlue, K = kBlack, R = kRed;
  const StretchCase cases[] = {
      {"32 bits with the brush", slot32, 1, 4, kMergeCopy, {W, B, B, K, K, W}},
      {"8 bits with the brush", slot8, 1, 4, kMergeCopy, {W, B, B, K, K, W}},
      {"32 bits mirrored", slot32, 4, -4, gdi::kSrcCopy, {W, R, R, W, W, W}},
      {"8 bits mirrored", slot8, 4, -4, gdi::kSrcCopy, {W, R, R, W, W, W}},
  };
  for (const StretchCase& c : cases) {
    SCOPED_TRACE(c.name);
    Screen f(8, 4, Size{8, 4});
    Bytes order = Bytes{139, 3}
                      .u16(1)
                      .i16(c.x)
                      .i16(1)
                      .i16(c.w)
                      .i16(1)
                      .i16(0)
                      .i16(0)
                      .i16(2)
                      .i16(1)
                      .u32(c.rop)
                      .add(noClip())
                      .u32(0xFFFFFF)
                      .u32(0);
    Bytes all = Bytes{}.add(c.slot).add(brush(3, 0, 0xFF0000, 0)).add(order);
    f.run(all);
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(f.offscreen().colorAt(x, 1), c.want[x]) << x;
    EXPECT_TRUE(f.windowMatchesOffscreen());
    EXPECT_FALSE(f.session.drawing.brushSelected);
  }
}

TEST(Copies, TransparentAndAlphaCopies) {
  Screen f(8, 4, Size{8, 4});
  // Source: red, green, red, green; green is transparent.
  Bytes transparent = Bytes{200}
                          .u16(0)
                          .u8(0x81)
                          .add(clipRect(0, 0, 4, 1))
                          .add(clipRect(0, 0, 4, 1))
                          .add(noClip())
                          .u32(0x00FF00);
  transparent.patchLength16(1);
  // The same source blended at half strength over white at (0, 2).
  Bytes alpha = Bytes{201}
                    .u16(0)
                    .u8(0x81)
                    .add(clipRect(0, 2, 4, 3))
                    .add(clipRect(0, 0, 4, 1))
                    .add(clipRect(0, 0, 1, 3))
                    .u32(0x00800000);
  alpha.patchLength16(1);
  f.run(dib32(1, 4, 1, {0xFF0000, 0x00FF00, 0xFF0000, 0x00FF00}).add(transparent).add(alpha));
  EXPECT_EQ(f.offscreen().colorAt(0, 0), kRed);
  EXPECT_EQ(f.offscreen().colorAt(1, 0), kWhite);
  EXPECT_EQ(f.offscreen().colorAt(2, 0), kRed);
  EXPECT_EQ(f.offscreen().colorAt(0, 2), gdi::rgb(255, 127, 127));
  EXPECT_EQ(f.offscreen().colorAt(1, 2), kWhite);  // outside the clip
  EXPECT_TRUE(f.windowMatchesOffscreen());
}

}  // namespace
}  // namespace zel::remoteview
