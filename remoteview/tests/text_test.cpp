// Fonts and text output: font slots with their face rules and fallbacks,
// text with the console's fonts, glyph fonts (strips, handle tables, held
// coverage fonts) and glyph text.
#include <gtest/gtest.h>

#include "gdi/font.h"
#include "remoteview/tests/drawing_orders.h"
#include "remoteview/tests/screen_fixture.h"
#include "remoteview/text/glyph_composition.h"
#include "remoteview/text/glyph_fonts.h"
#include "remoteview/text/glyph_scratch.h"

namespace zel::remoteview {
namespace {

using namespace testing;

constexpr gdi::ColorRef kWhite = gdi::rgb(255, 255, 255);
constexpr gdi::ColorRef kBlack = gdi::rgb(0, 0, 0);
constexpr gdi::ColorRef kRed = gdi::rgb(255, 0, 0);
constexpr gdi::ColorRef kBlue = gdi::rgb(0, 0, 255);

struct Screen : ScreenFixture {
  using ScreenFixture::ScreenFixture;
  GlyphFontSlot& font(int slot) { return session.glyphFonts.fonts[size_t(slot)]; }
  // Pixels of row y from x0 to x1 (exclusive): '#' for `ink`, '.' white.
  std::string row(int32_t y, int32_t x0, int32_t x1, gdi::ColorRef ink) {
    std::string out;
    for (int32_t x = x0; x < x1; ++x)
      out += at(x, y) == ink ? '#' : at(x, y) == kWhite ? '.' : '?';
    return out;
  }
};

TEST(GlyphFonts, GlyphBeyondTheCountIsSkippedWhole) {
  Screen f(8, 8);
  f.run(glyphFont(0, 8, 4, 2)
            .add(solidGlyph(0, 0, 8, 8, 4))
            .add(solidGlyph(0, 1, 8, 8, 4))
            .add(solidGlyph(0, 2, 8, 8, 4))
            .add(fillRect(0, 0, 1, 1, 0x0000FF)));
  EXPECT_TRUE(f.traced("Font 0, Unexpected glyph: 2"));
  EXPECT_EQ(f.font(0).received, 2u);
  EXPECT_EQ(f.at(0, 0), kRed);  // the order after it was read in step
}

TEST(GlyphFonts, HandleBeyondAGrowableTableGrowsIt) {
  Screen f(8, 8);
  f.run(glyphFont(1, 8, 4, 100, 1));
  EXPECT_EQ(f.font(1).handles.size(), 32u);
  f.run(solidGlyph(1, 40, 6, 7, 4));
  EXPECT_EQ(f.font(1).handles.size(), 72u);
  EXPECT_EQ(f.font(1).handles[40], 0);
  ASSERT_EQ(f.font(1).entries.size(), 1u);
  EXPECT_TRUE(f.font(1).entries[0].stored);
  // A font that cannot grow starts with its count, at most 256.
  f.run(glyphFont(2, 8, 4, 1000).add(glyphFont(3, 8, 4, 10)));
  EXPECT_EQ(f.font(2).handles.size(), 256u);
  EXPECT_EQ(f.font(3).handles.size(), 10u);
}

TEST(GlyphFonts, StripGrowsAsGlyphsArrive) {
  Screen f(8, 8);
  f.run(glyphFont(0, 10, 4, 100));
  EXPECT_EQ(f.font(0).stripWidth, 60);
  for (int w : {10, 10, 10, 10, 15})
    f.run(solidGlyph(0, uint16_t(f.font(0).received), uint16_t(w), int16_t(w), 4));
  EXPECT_EQ(f.font(0).nextX, 55);
  // Width 12 with 5 pixels free: the strip widens by six cells.
  f.run(solidGlyph(0, 5, 12, 12, 4));
  EXPECT_EQ(f.font(0).stripWidth, 120);
  EXPECT_EQ(f.font(0).entries[5].x, 55);
  EXPECT_EQ(f.font(0).nextX, 67);
}

TEST(GlyphFonts, StripStartsRowsWhenItCannotWiden) {
  ViewFixture f;
  f.start();
  GlyphFontSlot& font = f.session.glyphFonts.fonts[0];
  declareGlyphFont(f.session, font, GlyphFontDeclaration{4096, 2, 60000, 0, false});
  EXPECT_EQ(font.stripWidth, 6 * 4096);
  font.nextX = font.stripWidth - 2;
  // Six more cells would pass the widest strip: a second row starts.
  ASSERT_TRUE(makeStripRoom(f.session, font, 8));
  EXPECT_EQ(font.stripWidth, 6 * 4096);
  EXPECT_EQ(font.nextX, 0);
  EXPECT_EQ(font.nextY, 2);
  EXPECT_EQ(font.stripHeight, 4);
  // Once it has rows, each full row adds another.
  font.nextX = font.stripWidth - 1;
  ASSERT_TRUE(makeStripRoom(f.session, font, 8));
  EXPECT_EQ(font.nextY, 4);
  EXPECT_EQ(font.stripHeight, 6);
}

TEST(GlyphFonts, MemoryIsBounded) {
  ViewFixture f;
  f.session.caches.budget = CacheBudget(1 << 20);
  f.startWithScreen(8, 8);
  // A strip of 6 x 60000 by 60000 pixels cannot be had; the font still
  // counts its glyphs so that later handles stay in step.
  f.run(glyphFont(0, 60000, 60000, 10).add(glyphFont(1, 8, 1, 5)));
  EXPECT_EQ(f.session.glyphFonts.fonts[0].strip, nullptr);
  f.run(solidGlyph(1, 0, 8, 8, 1));
  EXPECT_EQ(f.session.glyphFonts.fonts[1].received, 1u);
  EXPECT_LE(f.session.caches.budget.used(), f.session.caches.budget.limit());
}

TEST(GlyphText, OrderLengthsWithSixteenBitHandles) {
  // n = 3 with option 0x10: 34 + 6 bytes (171), 34 + 12 bytes (170); the
  // order after each is read in step.
  Screen f(16, 8);
  f.run(glyphFont(0, 4, 4, 10).add(solidGlyph(0, 0, 4, 4, 4)));
  const Bytes t171 = glyphText(0, 0, 0, clipRect(0, 0, 16, 8), {0, 0, 0}, 0x10, 1, 0, 0);
  const Bytes t170 = glyphText(0, 0, 4, clipRect(0, 0, 16, 8), {0, 0, 0}, 0x10, 1, 0, 0, {4, 4, 4});
  EXPECT_EQ(t171.size(), 40u);
  EXPECT_EQ(t170.size(), 46u);
  f.run(Bytes(t171)
            .add(fillRect(15, 0, 16, 1, 0x0000FF))
            .add(t170)
            .add(fillRect(15, 7, 16, 8, 0x0000FF)));
  EXPECT_EQ(f.at(15, 0), kRed);
  EXPECT_EQ(f.at(15, 7), kRed);
  EXPECT_EQ(f.row(0, 0, 14, kBlack), "############..");
  EXPECT_EQ(f.row(5, 0, 14, kBlack), "############..");
}

TEST(GlyphText, TransparentTextOfEachShade) {
  EXPECT_EQ(glyphTransfers(false, 0, kWhite, TextShade::White).count, 1u);
  EXPECT_EQ(glyphTransfers(false, 0, kWhite, TextShade::White).items[0].rop, gdi::kSrcPaint);
  EXPECT_EQ(glyphTransfers(false, 0, kBlack, TextShade::Black).count, 1u);
  EXPECT_EQ(glyphTransfers(false, 0, kBlack, TextShade::Black).items[0].rop, gdi::kSrcAnd);
  EXPECT_EQ(glyphTransfers(false, 0, kRed, TextShade::Other).count, 2u);
  EXPECT_EQ(glyphTransfers(true, kBlue, kRed, TextShade::Other).count, 1u);
  EXPECT_EQ(shadeOf(0x02FFFFFF), TextShade::White);
  // Pixels: glyph 0 is a 3-pixel bar (0xE000) on every row; red, white and
  // black text over a blue background keep the background between glyphs.
  for (uint32_t text : {0x0000FFu, 0xFFFFFFu, 0u}) {
    Screen f(12, 4);
    f.run(fillRect(0, 0, 12, 4, 0xFF0000)
              .add(glyphFont(0, 4, 4, 4))
              .add(solidGlyph(0, 7, 4, 4, 4, 0xE000))
              .add(glyphText(0, 1, 0, clipRect(0, 0, 12, 4), {7, 7}, 0, 1, 0xFFFFFF, text)));
    const gdi::ColorRef ink = text == 0xFF ? kRed : text ? kWhite : kBlack;
    EXPECT_EQ(f.at(1, 2), ink);
    EXPECT_EQ(f.at(3, 2), ink);
    EXPECT_EQ(f.at(4, 2), kBlue);
    EXPECT_EQ(f.at(5, 2), ink);
    EXPECT_EQ(f.at(0, 2), kBlue);
    EXPECT_EQ(f.at(8, 2), kBlue);
  }
}

TEST(GlyphText, OpaqueTextAndFillOption) {
  Screen f(12, 6);
  f.run(
      glyphFont(0, 4, 4, 4)
          .add(solidGlyph(0, 0, 4, 4, 4, 0xA000))
          .add(glyphText(0, 0, 1, clipRect(0, 0, 12, 6), {0, 0, 0}, 0x02, 2, 0xFF0000, 0x0000FF)));
  // The clip rectangle is filled with the background, then the cells are
  // copied: 1 bits red, 0 bits blue.
  EXPECT_EQ(f.row(1, 0, 12, kRed), "#?#?#?#?#?#?");
  EXPECT_EQ(f.at(1, 1), kBlue);
  EXPECT_EQ(f.at(0, 0), kBlue);
  EXPECT_EQ(f.at(11, 5), kBlue);
}

TEST(GlyphText, BadHandlesAndFonts) {
  Screen f(12, 4);
  f.run(glyphFont(0, 4, 4, 2)
            .add(solidGlyph(0, 3, 4, 4, 4, 0x8000))
            .add(glyphText(0, 0, 0, clipRect(0, 0, 12, 4), {200, 3}, 0, 1, 0, 0))
            .add(glyphText(9, 0, 0, clipRect(0, 0, 12, 4), {1}, 0, 1, 0, 0)));
  EXPECT_TRUE(f.traced("illegal index : 200/35"));  // handle 3 grew the table
  EXPECT_TRUE(f.traced("Bad font!  No CGE"));
  // Handle 200 drew glyph 0 (handle 0 names it by default), then handle 3.
  EXPECT_EQ(f.row(0, 0, 8, kBlack), "#...#...");
}

TEST(GlyphText, CoverageGlyphsBlendIntoThePicture) {
  Screen f(8, 4);
  f.session.screen.resizeWindow(Size{8, 4});
  // A held font: glyph 0 is 3 x 2 with coverage 15, 8, 0 on each row.
  f.run(glyphFont(0, 3, 2, 4, 0, true)
            .add(glyph(0, 0, 3, 4, Bytes{0xF8, 0x00, 0xF8, 0x00}))
            .add(glyphText(0, 2, 1, clipRect(0, 0, 8, 4), {0}, 0, 1, 0, 0x0000FF)));
  // Each part is divided on its own: 255 x 1 / 16 + 255 x 15 / 16 = 254.
  EXPECT_EQ(f.at(2, 1), gdi::rgb(254, 15, 15));
  EXPECT_EQ(f.at(3, 1), gdi::rgb(254, 127, 127));
  EXPECT_EQ(f.at(4, 1), kWhite);
  EXPECT_EQ(f.at(2, 3), kWhite);
  // The clip rectangle was copied to the window.
  EXPECT_EQ(f.session.screen.windowDc->surface().colorAt(3, 2), gdi::rgb(254, 127, 127));
}

TEST(GlyphText, ScratchSectionIsReusedUntilOversizedTwentyTimes) {
  ViewFixture f;
  f.start();
  gdi::DeviceContext* big = scratchSection(f.session, 301, 200);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->surface().width(), 302);
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(scratchSection(f.session, 10, 10)->surface().width(), 302);
  EXPECT_EQ(scratchSection(f.session, 10, 10)->surface().width(), 10);
  EXPECT_EQ(scratchSection(f.session, 300, 10)->surface().width(), 300);
}

TEST(GlyphText, WithoutOffscreenBitmapTheWindowIsDrawnOn) {
  ViewFixture f;
  f.session.screen.offscreenEnabled = false;
  f.startWithScreen(40, 20);
  f.session.screen.resizeWindow(Size{20, 10});
  f.session.screen.origin = gdi::Point{10, 5};
  f.run(glyphFont(0, 4, 4, 4)
            .add(solidGlyph(0, 0, 4, 4, 4))
            .add(glyphText(0, 12, 6, clipRect(0, 0, 40, 20), {0}, 0, 1, 0, 0xFF0000)));
  const gdi::Surface& w = f.session.screen.windowDc->surface();
  EXPECT_EQ(w.colorAt(2, 1), kBlue);
  EXPECT_EQ(w.colorAt(5, 4), kBlue);
  EXPECT_EQ(w.colorAt(6, 1), kWhite);
}

// Font orders.
Bytes fontOrder(uint8_t slot, int height, uint8_t charSet, const std::string& face,
                uint8_t pitchAndFamily = 0) {
  Bytes b = Bytes{107}
                .u8(slot)
                .i16(height)
                .i16(0)
                .i16(0)
                .i16(0)
                .i16(400)
                .u8(0)
                .u8(0)
                .u8(0)
                .u8(charSet)
                .u8(0)
                .u8(0)
                .u8(3)
                .u8(pitchAndFamily);
  for (char c : face)
    b.u8(uint8_t(c));
  return b.u8(0);
}

TEST(Fonts, CreatedFromTheFaceAndTraced) {
  Screen f(8, 8);
  f.run(fontOrder(4, -12, 0, "DejaVu Sans Mono"));
  ASSERT_NE(f.session.fonts.entries[4].font, nullptr);
  EXPECT_EQ(f.session.fonts.entries[4].font->faceName(), "DejaVu Sans Mono");
  EXPECT_TRUE(f.traced("Select \"DejaVu Sans Mono\" font (0,00)"));
  // Too large for any font: both attempts fail and the slot stays empty.
  f.run(fontOrder(4, 30000, 0, "DejaVu Sans"));
  EXPECT_EQ(f.session.fonts.entries[4].font, nullptr);
  EXPECT_TRUE(f.traced("Failed to create the specified font"));
  // A slot beyond the table: consumed, nothing made.
  f.run(fontOrder(30, -12, 0, "DejaVu Sans").add(fillRect(0, 0, 1, 1, 0x0000FF)));
  EXPECT_EQ(f.at(0, 0), kRed);
}

TEST(Fonts, JapaneseCodePageFaceRules) {
  Screen f(8, 8);
  f.session.fonts.ansiCodePage = 932;
  // Differs from an installed family in its first character only: that
  // family's first character and character set are taken.
  f.run(fontOrder(0, -12, 128, "XejaVu Sans"));
  EXPECT_EQ(f.session.fonts.entries[0].logFont.faceName, "DejaVu Sans");
  EXPECT_EQ(f.session.fonts.entries[0].logFont.charSet, 0);
  // The same family under another set: set 1 becomes 128, 0 and 255 stay.
  f.run(fontOrder(1, -12, 1, "DejaVu Sans"));
  EXPECT_EQ(f.session.fonts.entries[1].logFont.charSet, 128);
  f.run(fontOrder(2, -12, 255, "DejaVu Sans"));
  EXPECT_EQ(f.session.fonts.entries[2].logFont.charSet, 255);
  // A face that is not installed is dropped; a symbol set becomes the
  // system font's set.
  f.run(fontOrder(3, -12, 2, "No Such Face 42"));
  ASSERT_NE(f.session.fonts.entries[3].font, nullptr);
  EXPECT_EQ(f.session.fonts.entries[3].logFont.faceName, "");
  EXPECT_EQ(f.session.fonts.entries[3].logFont.charSet,
            gdi::stockFont(gdi::StockFont::System)->metrics().charSet);
}

TEST(Fonts, OtherCodePagesFallBackToNoFace) {
  Screen f(8, 8);
  f.session.fonts.ansiCodePage = 1252;
  f.run(fontOrder(0, -12, 0, "No Such Face 42"));
  ASSERT_NE(f.session.fonts.entries[0].font, nullptr);
  EXPECT_EQ(f.session.fonts.entries[0].logFont.faceName, "No Such Face 42");
}

// Text of the font slots.
Bytes textOrder(bool advances, uint8_t slot, int x, int y, const Bytes& clip,
                const std::string& text, uint16_t options, int bkMode, uint32_t bk, uint32_t colour,
                int16_t advance = 0, int charExtra = 0) {
  Bytes b = Bytes{uint8_t(advances ? 108 : 109)}
                .u8(slot)
                .i16(x)
                .i16(y)
                .add(clip)
                .u16(uint32_t(text.size()))
                .u16(options)
                .i16(bkMode)
                .i16(0)
                .i16(0)
                .i16(charExtra)
                .u32(bk)
                .u32(colour);
  for (char c : text)
    b.u8(uint8_t(c));
  if (advances) {
    for (size_t k = 0; k < text.size(); ++k)
      b.i16(advance);
  }
  return b;
}

int inked(Screen& f, const gdi::Rect& r) {
  int n = 0;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x)
      n += f.at(x, y) != kWhite;
  }
  return n;
}

TEST(Text, DrawnInsideItsRectangleOnBothPasses) {
  Screen f(64, 24);
  f.session.screen.resizeWindow(Size{64, 24});
  f.run(fontOrder(0, -16, 0, "DejaVu Sans Mono")
            .add(textOrder(false, 0, 2, 2, clipRect(0, 0, 20, 24), "MMMMMM", 0, 1, 0xFFFFFF, 0)));
  EXPECT_GT(inked(f, gdi::Rect{0, 0, 20, 24}), 10);
  EXPECT_EQ(inked(f, gdi::Rect{20, 0, 64, 24}), 0);
  const gdi::Surface& w = f.session.screen.windowDc->surface();
  for (int32_t y = 0; y < 24; ++y) {
    for (int32_t x = 0; x < 64; ++x)
      ASSERT_EQ(w.colorAt(x, y), f.at(x, y));
  }
}

TEST(Text, ExplicitAdvancesAndOpaqueOption) {
  Screen f(64, 24);
  // "II" 30 pixels apart, on a blue rectangle.
  f.run(fontOrder(0, -16, 0, "DejaVu Sans Mono")
            .add(textOrder(true, 0, 0, 0, clipRect(0, 0, 64, 20), "II", 2, 1, 0xFF0000, 0, 30)));
  EXPECT_EQ(f.at(63, 19), kBlue);
  EXPECT_EQ(f.at(63, 20), kWhite);
  int firstColumn = -1, secondColumn = -1;
  for (int32_t x = 0; x < 64; ++x) {
    if (f.at(x, 8) == kBlack) {
      if (firstColumn < 0) firstColumn = x;
      if (x >= firstColumn + 20 && secondColumn < 0) secondColumn = x;
    }
  }
  EXPECT_EQ(secondColumn - firstColumn, 30);
}

TEST(Text, AtMostAThousandCharactersWithAdvances) {
  Screen f(64, 24);
  f.run(fontOrder(0, -10, 0, "DejaVu Sans Mono"));
  const std::string many(2000, 'x');
  f.run(textOrder(true, 0, 0, 0, clipRect(0, 0, 64, 24), many, 0, 1, 0, 0, 1)
            .add(fillRect(63, 23, 64, 24, 0x0000FF)));
  EXPECT_EQ(f.at(63, 23), kRed);  // the order after it was read in step
  EXPECT_GT(inked(f, gdi::Rect{0, 0, 64, 23}), 0);
}

}  // namespace
}  // namespace zel::remoteview
