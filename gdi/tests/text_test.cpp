// Fonts and text: matching and metrics, the terminal font's cells, layout
// (advances, character extra, justification, alignment), backgrounds,
// clipping, antialiasing, escapement, decorations and hostile input. Glyph
// shapes come from the installed fonts (the tests name DejaVu Sans and
// DejaVu Sans Mono) and are not pinned; positions and colours are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gdi/charset.h"
#include "gdi/tests/canvas.h"
#include "gdi/tests/format_cases.h"
#include "gdi/text.h"

namespace zel::gdi {
namespace {

using namespace testing;

std::shared_ptr<Font> makeFont(const char* face, int32_t height, int32_t width = 0,
                               uint8_t quality = kNonAntialiasedQuality, uint8_t pitch = 0) {
  LogFont lf;
  lf.faceName = face;
  lf.height = height;
  lf.width = width;
  lf.quality = quality;
  lf.pitchAndFamily = pitch;
  return Font::create(lf);
}

std::span<const uint8_t> bytes(const char* s) {
  return {reinterpret_cast<const uint8_t*>(s), std::strlen(s)};
}

// The smallest rectangle holding every pixel that is not `background`.
Rect inkBox(const Surface& s, ColorRef background) {
  Rect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t y = 0; y < s.height(); ++y)
    for (int32_t x = 0; x < s.width(); ++x)
      if (s.colorAt(x, y) != background) {
        r.left = std::min(r.left, x);
        r.top = std::min(r.top, y);
        r.right = std::max(r.right, x + 1);
        r.bottom = std::max(r.bottom, y + 1);
      }
  return r;
}

void expectSame(const Surface& a, const Surface& b) {
  for (int32_t y = 0; y < a.height(); ++y)
    for (int32_t x = 0; x < a.width(); ++x)
      ASSERT_EQ(a.colorAt(x, y), b.colorAt(x, y)) << x << "," << y;
}

struct TextCanvas : Canvas {
  TextCanvas(int32_t w, int32_t h, std::shared_ptr<Font> font) : Canvas(w, h) {
    dc.selectFont(std::move(font));
    dc.setBkMode(BkMode::Transparent);
    dc.setTextColor(kBlack);
  }
};

TEST(Font, MatchesTheNamedFaceAndReportsTheChosenOne) {
  auto sans = makeFont("DejaVu Sans", -16);
  ASSERT_TRUE(sans);
  EXPECT_EQ(sans->faceName(), "DejaVu Sans");
  EXPECT_TRUE(sans->metrics().pitchAndFamily & 1);  // variable pitch
  auto mono = makeFont("dejavu sans mono", -16);
  ASSERT_TRUE(mono);
  EXPECT_EQ(mono->faceName(), "DejaVu Sans Mono");
  EXPECT_FALSE(mono->metrics().pitchAndFamily & 1);
  // A face that is not installed: the generic family of its pitch.
  auto fallback = makeFont("No Such Face At All", -16, 0, 0, kFixedPitch);
  ASSERT_TRUE(fallback);
  EXPECT_FALSE(fallback->metrics().pitchAndFamily & 1);
  EXPECT_NE(fallback->faceName(), "No Such Face At All");
  EXPECT_TRUE(fontFamilyInstalled("DejaVu Sans"));
  EXPECT_FALSE(fontFamilyInstalled("No Such Face At All"));
  // Reading the face back through a context.
  Canvas c(1, 1);
  c.dc.selectFont(mono);
  EXPECT_EQ(getTextFace(c.dc), "DejaVu Sans Mono");
}

// Held in an object of static storage, created before any font: it ends
// after the function-local statics, the font library's among them.
std::shared_ptr<Font> gFontHeldUntilExit;

TEST(FontDeathTest, AFontInAStaticObjectEndsCleanlyAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        gFontHeldUntilExit = makeFont("DejaVu Sans", -16, 0, kAntialiasedQuality);
        if (!gFontHeldUntilExit || gFontHeldUntilExit->glyph(U'A').width == 0) std::_Exit(2);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Font, HeightsFollowTheSignConvention) {
  for (int32_t h : {8, 13, 16, 31, 100}) {
    SCOPED_TRACE(h);
    auto cell = makeFont("DejaVu Sans", h);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->metrics().height, h);  // positive: the cell height
    EXPECT_EQ(cell->metrics().ascent + cell->metrics().descent, h);
    auto em = makeFont("DejaVu Sans", -h);
    ASSERT_TRUE(em);
    // Negative: the character height; the cell adds the internal leading.
    EXPECT_EQ(em->metrics().height - em->metrics().internalLeading, h);
    EXPECT_GT(em->metrics().height, cell->metrics().height - 1);
  }
  EXPECT_EQ(makeFont("DejaVu Sans", 0)->metrics().height, kDefaultCellHeight);
}

TEST(Font, TerminalFontsHaveExactlyTheRequestedCells) {
  for (auto [w, h] : {std::pair{8, 16}, std::pair{9, 12}, std::pair{6, 8}, std::pair{12, 24}}) {
    SCOPED_TRACE(::testing::Message() << w << "x" << h);
    LogFont lf;
    lf.faceName = "Terminal";
    lf.height = h;
    lf.width = w;
    lf.charSet = kOemCharSet;
    lf.pitchAndFamily = kFixedPitch | kFamilyModern;
    auto font = Font::create(lf);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->metrics().height, h);
    EXPECT_EQ(font->metrics().aveCharWidth, w);
    EXPECT_EQ(font->metrics().maxCharWidth, w);
    EXPECT_EQ(font->metrics().charSet, kOemCharSet);
    TextCanvas c(16 * w, h, font);
    const char* line = "Ab|\xDB\xB0\x01 W.i\xC9\xCD\xBBmM";
    EXPECT_EQ(getTextExtentPoint(c.dc, bytes(line)), (Size{int32_t(std::strlen(line)) * w, h}));
    // Each character stays in its cell: drawing them one at a time at
    // multiples of the cell width gives the same picture.
    c.dc.setBkMode(BkMode::Opaque);
    c.dc.setBkColor(kBlue);
    ASSERT_TRUE(textOut(c.dc, 0, 0, bytes(line)));
    TextCanvas one(16 * w, h, font);
    one.dc.setBkMode(BkMode::Opaque);
    one.dc.setBkColor(kBlue);
    for (size_t i = 0; i < std::strlen(line); ++i)
      ASSERT_TRUE(textOut(one.dc, int32_t(i) * w, 0, bytes(line).subspan(i, 1)));
    expectSame(*c.surface, *one.surface);
    // The opaque background covers exactly the cells.
    EXPECT_EQ(c.surface->colorAt(int32_t(std::strlen(line)) * w, 0), kWhite);
    EXPECT_NE(c.surface->colorAt(int32_t(std::strlen(line)) * w - 1, h - 1), kWhite);
  }
}

TEST(Text, ExplicitAdvancesPlaceEachCharacter) {
  auto font = makeFont("DejaVu Sans", -14);
  TextCanvas whole(120, 20, font), parts(120, 20, font);
  const int32_t dx[] = {15, 3, 30, 0};
  ASSERT_TRUE(extTextOut(whole.dc, 2, 1, 0, nullptr, bytes("AWgx"), dx));
  int32_t x = 2;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(textOut(parts.dc, x, 1, bytes("AWgx").subspan(size_t(i), 1)));
    x += dx[i];
  }
  expectSame(*whole.surface, *parts.surface);
  // Explicit advances must cover the string.
  EXPECT_FALSE(extTextOut(whole.dc, 0, 0, 0, nullptr, bytes("AWgxy"), dx));
}

TEST(Text, CharacterExtraAndJustificationWidenTheString) {
  auto font = makeFont("DejaVu Sans", -14);
  TextCanvas c(200, 20, font);
  const int32_t a = getTextExtentPoint(c.dc, bytes("A")).cx;
  const int32_t space = getTextExtentPoint(c.dc, bytes(" ")).cx;
  c.dc.setTextCharacterExtra(3);
  EXPECT_EQ(getTextExtentPoint(c.dc, bytes("AA")).cx, 2 * a + 6);
  c.dc.setTextCharacterExtra(0);
  // 5 extra pixels over 2 breaks: the first gets floor(5/2) = 2, the second
  // floor(10/2) - 2 = 3.
  c.dc.setTextJustification(5, 2);
  EXPECT_EQ(getTextExtentPoint(c.dc, bytes("A A A")).cx, 3 * a + 2 * space + 5);
  TextCanvas whole(200, 20, font), parts(200, 20, font);
  whole.dc.setTextJustification(5, 2);
  ASSERT_TRUE(textOut(whole.dc, 0, 0, bytes("A A A")));
  ASSERT_TRUE(textOut(parts.dc, 0, 0, bytes("A")));
  ASSERT_TRUE(textOut(parts.dc, a + space + 2, 0, bytes("A")));
  ASSERT_TRUE(textOut(parts.dc, 2 * a + 2 * space + 5, 0, bytes("A")));
  expectSame(*whole.surface, *parts.surface);
  // The rounding runs on from call to call until the justification is set
  // again: one break per call gets 2, then 3.
  TextCanvas runs(200, 20, font);
  runs.dc.setTextJustification(5, 2);
  EXPECT_EQ(getTextExtentPoint(runs.dc, bytes(" ")).cx, space + 2);
  ASSERT_TRUE(textOut(runs.dc, 0, 0, bytes(" ")));
  EXPECT_EQ(getTextExtentPoint(runs.dc, bytes(" ")).cx, space + 3);
  runs.dc.setTextJustification(5, 2);
  EXPECT_EQ(getTextExtentPoint(runs.dc, bytes(" ")).cx, space + 2);
  // Explicit advances take neither.
  runs.dc.setTextCharacterExtra(7);
  TextCanvas plain(200, 20, font);
  const int32_t dx[] = {20, 20, 20};
  ASSERT_TRUE(extTextOut(runs.dc, 0, 0, 0, nullptr, bytes("A A"), dx));
  ASSERT_TRUE(extTextOut(plain.dc, 0, 0, 0, nullptr, bytes("A A"), dx));
}

TEST(Text, AlignmentMovesTheReferencePoint) {
  auto font = makeFont("DejaVu Sans", -14);
  TextCanvas left(100, 40, font), right(100, 40, font), base(100, 40, font), centre(100, 40, font);
  const Size size = getTextExtentPoint(left.dc, bytes("Hxy"));
  const int32_t ascent = font->metrics().ascent;
  ASSERT_TRUE(textOut(left.dc, 10, 5, bytes("Hxy")));
  right.dc.setTextAlign(kTaRight);
  ASSERT_TRUE(textOut(right.dc, 10 + size.cx, 5, bytes("Hxy")));
  base.dc.setTextAlign(kTaBaseline);
  ASSERT_TRUE(textOut(base.dc, 10, 5 + ascent, bytes("Hxy")));
  centre.dc.setTextAlign(kTaCenter | kTaBottom);
  ASSERT_TRUE(textOut(centre.dc, 10 + size.cx / 2, 5 + size.cy, bytes("Hxy")));
  expectSame(*left.surface, *right.surface);
  expectSame(*left.surface, *base.surface);
  if (size.cx % 2 == 0) expectSame(*left.surface, *centre.surface);
  // With kTaUpdateCp the current position is the reference and moves on.
  TextCanvas cp(100, 40, font);
  cp.dc.setTextAlign(kTaUpdateCp);
  cp.dc.setCurrentPosition({10, 5});
  ASSERT_TRUE(textOut(cp.dc, 70, 30, bytes("Hxy")));
  expectSame(*left.surface, *cp.surface);
  EXPECT_EQ(cp.dc.currentPosition(), (Point{10 + size.cx, 5}));
}

TEST(Text, BackgroundModesOpaqueRectangleAndClipping) {
  auto font = makeFont("DejaVu Sans Mono", 16, 8);
  // Opaque mode fills the cells [2, 2 + 3 * 8) x [3, 3 + 16).
  TextCanvas c(40, 24, font);
  c.dc.setBkMode(BkMode::Opaque);
  c.dc.setBkColor(kBlue);
  ASSERT_TRUE(textOut(c.dc, 2, 3, bytes("a-b")));
  EXPECT_EQ(inkBox(*c.surface, kWhite), (Rect{2, 3, 26, 19}));
  // kOpaque fills its rectangle whatever the mode; kClipped keeps all
  // drawing inside it.
  TextCanvas o(40, 24, font);
  const Rect r{4, 6, 14, 12};
  o.dc.setBkColor(kGreen);
  ASSERT_TRUE(extTextOut(o.dc, 2, 3, kEtoOpaque | kEtoClipped, &r, bytes("WWW")));
  bool inked = false;
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      const ColorRef got = o.surface->colorAt(x, y);
      const ColorRef want = r.contains(x, y) ? (got == kBlack ? kBlack : kGreen) : kWhite;
      ASSERT_EQ(got, want) << x << "," << y;
      inked = inked || got == kBlack;
    }
  EXPECT_TRUE(inked);
  // Without kClipped the glyphs are drawn beyond the opaque rectangle.
  TextCanvas u(40, 24, font);
  ASSERT_TRUE(extTextOut(u.dc, 2, 3, kEtoOpaque, &r, bytes("WWW")));
  EXPECT_GT(inkBox(*u.surface, kWhite).right, r.right);
  // The clip of the context holds too.
  TextCanvas k(40, 24, font);
  k.dc.setBkMode(BkMode::Opaque);
  k.dc.setBkColor(kBlue);
  k.dc.setClip(Rect{0, 0, 10, 10});
  ASSERT_TRUE(textOut(k.dc, 2, 3, bytes("WWW")));
  EXPECT_EQ(inkBox(*k.surface, kWhite), (Rect{2, 3, 10, 10}));
}

TEST(Text, QualityDecidesAntialiasing) {
  const auto coloursOf = [](const Surface& s) {
    std::vector<ColorRef> seen;
    for (int32_t y = 0; y < s.height(); ++y)
      for (int32_t x = 0; x < s.width(); ++x)
        if (std::find(seen.begin(), seen.end(), s.colorAt(x, y)) == seen.end())
          seen.push_back(s.colorAt(x, y));
    return seen.size();
  };
  TextCanvas hard(60, 24, makeFont("DejaVu Sans", -18, 0, kNonAntialiasedQuality));
  TextCanvas soft(60, 24, makeFont("DejaVu Sans", -18, 0, kAntialiasedQuality));
  TextCanvas dflt(60, 24, makeFont("DejaVu Sans", -18, 0, kDefaultQuality));
  for (TextCanvas* c : {&hard, &soft, &dflt})
    ASSERT_TRUE(textOut(c->dc, 1, 1, bytes("Sow&")));
  EXPECT_EQ(coloursOf(*hard.surface), 2u);
  EXPECT_GT(coloursOf(*soft.surface), 4u);
  EXPECT_EQ(coloursOf(*dflt.surface), 2u);  // smoothing is off by default
  EXPECT_FALSE(makeFont("DejaVu Sans", -18, 0, kDraftQuality)->antialiased());
  EXPECT_TRUE(makeFont("DejaVu Sans", -18, 0, kClearTypeQuality)->antialiased());
}

TEST(Text, EscapementTurnsTheBaseline) {
  LogFont lf;
  lf.faceName = "DejaVu Sans Mono";
  lf.height = 16;
  lf.width = 8;
  lf.quality = kNonAntialiasedQuality;
  TextCanvas flat(120, 120, Font::create(lf));
  lf.escapement = 900;  // straight up
  TextCanvas up(120, 120, Font::create(lf));
  ASSERT_TRUE(textOut(flat.dc, 20, 60, bytes("HHHHHHHH")));
  ASSERT_TRUE(textOut(up.dc, 20, 100, bytes("HHHHHHHH")));
  const Rect a = inkBox(*flat.surface, kWhite), b = inkBox(*up.surface, kWhite);
  // The same ink, turned: 8 cells of 8 pixels run upwards from the
  // reference point, the cells' tops facing left.
  EXPECT_EQ(a.width(), b.height());
  EXPECT_EQ(a.height(), b.width());
  EXPECT_LE(b.bottom, 100);
  EXPECT_GE(b.top, 100 - 64);
  EXPECT_GE(b.left, 20);
  EXPECT_LE(b.right, 20 + 16);
}

TEST(Text, UnderlineAndStrikeOutSpanTheString) {
  LogFont lf;
  lf.faceName = "DejaVu Sans";
  lf.height = -20;
  lf.quality = kNonAntialiasedQuality;
  lf.underline = 1;
  lf.strikeOut = 1;
  auto font = Font::create(lf);
  ASSERT_TRUE(font);
  TextCanvas c(100, 30, font);
  const Size size = getTextExtentPoint(c.dc, bytes("i i"));
  ASSERT_TRUE(textOut(c.dc, 5, 2, bytes("i i")));
  const int32_t baseline = 2 + font->metrics().ascent;
  for (int32_t x = 5; x < 5 + size.cx; ++x) {
    EXPECT_EQ(c.surface->colorAt(x, baseline + font->underlineOffset()), kBlack) << x;
    EXPECT_EQ(c.surface->colorAt(x, baseline + font->strikeOutOffset()), kBlack) << x;
  }
  EXPECT_EQ(c.surface->colorAt(5 + size.cx, baseline + font->underlineOffset()), kWhite);
  EXPECT_EQ(c.surface->colorAt(4, baseline + font->underlineOffset()), kWhite);
}

TEST(Text, EveryFormatShowsTheSameText) {
  auto font = makeFont("DejaVu Sans Mono", 16, 8);
  TextCanvas expected(48, 20, font);
  expected.dc.setBkMode(BkMode::Opaque);
  expected.dc.setBkColor(kRed);
  ASSERT_TRUE(textOut(expected.dc, 1, 2, bytes("Zq#8")));
  const std::vector<RgbQuad> table = {quadOf(kWhite), quadOf(kBlack), quadOf(kRed)};
  for (const FormatCase& f : allDibFormats()) {
    if (f.header.bitCount == 1) continue;  // red has no place in black and white
    SCOPED_TRACE(f.name);
    auto s = makeDib(f, 48, 20, false, table);
    ASSERT_TRUE(s);
    s->fill(s->rawOfColor(kWhite));
    DeviceContext dc(Display::trueColor());
    dc.selectBitmap(s);
    dc.selectFont(font);
    dc.setBkColor(kRed);
    ASSERT_TRUE(textOut(dc, 1, 2, bytes("Zq#8")));
    expectSame(*s, *expected.surface);
  }
  // A palette device shows the system entries of the colours.
  auto display = Display::paletteDevice();
  DeviceContext dc(display);
  auto screen = Surface::createDevice(*display, 48, 20);
  screen->fill(255);
  dc.selectBitmap(screen);
  dc.selectFont(font);
  dc.setBkColor(kRed);
  ASSERT_TRUE(textOut(dc, 1, 2, bytes("Zq#8")));
  expectSame(*screen, *expected.surface);
}

TEST(Text, WideStringsAndGlyphNumbers) {
  auto font = makeFont("DejaVu Sans", -14);
  TextCanvas a(100, 20, font), b(100, 20, font);
  ASSERT_TRUE(textOut(a.dc, 0, 0, bytes("Hello")));
  const std::u16string wide = u"Hello";
  ASSERT_TRUE(extTextOutW(b.dc, 0, 0, 0, nullptr, wide));
  expectSame(*a.surface, *b.surface);
  // A surrogate pair is one character taking two units (and two advances).
  const char16_t pair[] = {0xD83D, 0xDE00, u'x'};
  const int32_t dx[] = {6, 4, 0};
  ASSERT_TRUE(extTextOutW(b.dc, 0, 0, 0, nullptr, pair, dx));
  EXPECT_FALSE(extTextOutW(b.dc, 0, 0, 0, nullptr, pair, std::span(dx, 2)));
}

TEST(Charset, DecodesSingleAndDoubleByteCodePages) {
  const uint8_t ansi[] = {'A', 0x80, 0xE9};
  auto d = decodeText(kAnsiCharSet, ansi);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[1].code, U'\u20AC');
  EXPECT_EQ(d[2].code, U'\u00E9');
  const uint8_t oem[] = {0x01, 0xDB, 0xC9, 0x7F};
  d = decodeText(kOemCharSet, oem);
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].code, U'\u263A');
  EXPECT_EQ(d[1].code, U'\u2588');
  EXPECT_EQ(d[2].code, U'\u2554');
  EXPECT_EQ(d[3].code, U'\u2302');
  const uint8_t sjis[] = {'a', 0x82, 0xA0, 0x82};  // a, hiragana a, a lone lead byte
  d = decodeText(kShiftJisCharSet, sjis);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[1].code, U'\u3042');
  EXPECT_EQ(d[1].bytes, 2u);
  EXPECT_EQ(d[2].code, U'\uFFFD');
  const uint8_t symbol[] = {0x41, 0xF0};
  d = decodeText(kSymbolCharSet, symbol);
  EXPECT_EQ(d[1].code, char32_t(0xF0));
}

TEST(Text, HostileInputFailsOrClipsCleanly) {
  EXPECT_FALSE(makeFont("DejaVu Sans", kMaxFontSize + 1));
  EXPECT_FALSE(makeFont("DejaVu Sans", -kMaxFontSize - 1));
  EXPECT_FALSE(makeFont("DejaVu Sans", 16, INT32_MIN));
  auto font = makeFont("DejaVu Sans", 16);
  TextCanvas c(20, 20, font);
  c.dc.setBkMode(BkMode::Opaque);
  c.dc.setTextJustification(INT32_MAX, 1);
  c.dc.setTextCharacterExtra(INT32_MIN);
  EXPECT_TRUE(textOut(c.dc, INT32_MAX, INT32_MIN, bytes("  x y  ")));
  EXPECT_TRUE(textOut(c.dc, INT32_MIN, INT32_MAX, bytes("  x y  ")));
  const Rect inverted{15, 15, 2, 2};
  EXPECT_TRUE(extTextOut(c.dc, 0, 0, kEtoOpaque | kEtoClipped, &inverted, bytes("W")));
  const int32_t huge[] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  EXPECT_TRUE(extTextOut(c.dc, 0, 0, 0, nullptr, bytes("WWWW"), huge));
  std::vector<uint8_t> tooLong(kMaxTextLength + 1, 'a');
  EXPECT_FALSE(extTextOut(c.dc, 0, 0, 0, nullptr, tooLong));
  EXPECT_TRUE(extTextOut(c.dc, 0, 0, 0, nullptr, {}));
  // Without a font selected the system font draws.
  Canvas plain(40, 20);
  EXPECT_TRUE(textOut(plain.dc, 0, 0, bytes("Ok")));
  EXPECT_NE(inkBox(*plain.surface, kWhite).right, INT32_MIN);
}

}  // namespace
}  // namespace zel::gdi
