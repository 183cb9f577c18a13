#include "refagent/scene/drawing_windows.h"

#include <array>
#include <string_view>

#include "refagent/scene/drawing_order_writer.h"
#include "refagent/scene/glyph_pictures.h"

namespace zel::refagent::scene {
namespace {

constexpr uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}
constexpr uint32_t kWhite = rgb(255, 255, 255), kBlack = 0, kGrey = rgb(128, 128, 128);
constexpr uint32_t kRed = rgb(255, 0, 0), kGreen = rgb(0, 128, 0), kBlue = rgb(0, 0, 255);
constexpr uint32_t kNavy = rgb(0, 0, 128), kYellow = rgb(255, 255, 0), kMagenta = rgb(255, 0, 255);
constexpr uint32_t kTeal = rgb(0, 128, 128), kMaroon = rgb(128, 0, 0), kOlive = rgb(128, 128, 0);
constexpr int16_t kTitle = 14;

// Slots of the caches these windows use (apart from the scene's own).
enum : uint8_t { kPatternMono = 20, kPatternColour = 21, kSprite = 22 };
enum : uint8_t { kDibPattern = 20, kPicture = 21, kMask = 22, kSpriteDib = 23 };
enum : uint8_t { kMonoGlyphs = 5, kCoverageGlyphs = 6 };

// Adds orders at an offset from the window's top-left corner.
class Window {
 public:
  Window(Orders& out, int16_t x, int16_t y, uint32_t title) : out_(out), x_(x), y_(y) {
    add(fillRect(Box{x, y, int16_t(x + kDrawingWindowWidth), int16_t(y + kDrawingWindowHeight)},
                 kGrey));
    add(fillRect(Box{int16_t(x + 1), int16_t(y + 1), int16_t(x + kDrawingWindowWidth - 1),
                     int16_t(y + kTitle)},
                 title));
    add(fillRect(Box{int16_t(x + 1), int16_t(y + kTitle), int16_t(x + kDrawingWindowWidth - 1),
                     int16_t(y + kDrawingWindowHeight - 1)},
                 kWhite));
  }
  void add(Bytes order) { out_.push_back(std::move(order)); }
  int16_t x(int v) const { return int16_t(x_ + v); }
  int16_t y(int v) const { return int16_t(y_ + kTitle + v); }
  Point at(int px, int py) const { return Point{x(px), y(py)}; }
  Box box(int l, int t, int r, int b) const { return Box{x(l), y(t), x(r), y(b)}; }
  // The client area as a clip rectangle.
  Box client() const {
    return box(1, 0, kDrawingWindowWidth - 1, kDrawingWindowHeight - kTitle - 1);
  }

 private:
  Orders& out_;
  int16_t x_, y_;
};

void linesWindow(Window& w) {
  // The five dashed and dotted styles, a null pen and an inside-frame pen,
  // zigzags in transparent mode, the last rows in opaque mode.
  const uint32_t colours[7] = {kBlack, kRed, kBlue, kGreen, kMaroon, kBlack, kTeal};
  for (int style = 0; style < 7; ++style) {
    w.add(pen(uint8_t(style), colours[style]));
    w.add(attributes(style >= 4 ? 2 : 1, kMixCopyPen, kYellow, 0));
    const int y0 = 4 + style * 8;
    const std::array<Point, 4> zig = {w.at(4, y0), w.at(50, y0 + 5), w.at(96, y0),
                                      w.at(150, y0 + 5)};
    w.add(polyline(w.client(), zig));
  }
  // Horizontal lines with the line pen, and spans inverted through a hatched
  // line brush.
  w.add(pen(0, kNavy));
  w.add(attributes(1, kMixCopyPen, kWhite, 0));
  w.add(lineBrush(255));
  const std::array<Run, 3> runs = {Run{uint16_t(w.x(4)), uint16_t(w.x(40))},
                                   Run{uint16_t(w.x(48)), uint16_t(w.x(60))},
                                   Run{uint16_t(w.x(70)), uint16_t(w.x(150))}};
  w.add(horizontalLines(w.client(), uint16_t(w.y(62)), runs));
  w.add(brushSlot(4, kBrushHatched, kWhite, 5));
  w.add(attributes(1, kMixXorPen, kWhite, 0));
  w.add(lineBrush(4));
  const std::array<Run, 4> steps = {
      Run{uint16_t(w.x(4)), uint16_t(w.x(30))}, Run{uint16_t(w.x(10)), uint16_t(w.x(40))},
      Run{uint16_t(w.x(16)), uint16_t(w.x(50))}, Run{uint16_t(w.x(22)), uint16_t(w.x(60))}};
  w.add(spans(w.client(), uint16_t(w.y(66)), uint16_t(w.y(80)), steps));
  // Extended pens along paths: a wide red curve with round ends, a dotted
  // flat-ended line, and a dotted cosmetic line.
  w.add(extendedPen(0, 0x10000, 5, kBrushSolid, kRed, 0));
  w.add(extendedPen(1, 0x10000 | 0x200 | 0x1000 | 1, 3, kBrushSolid, kGreen, 0));
  w.add(extendedPen(2, 8, 1, kBrushSolid, kBlack, 0));
  const std::array<SubPath, 1> curve = {SubPath{
      kBeginFigure | kCurves, {w.at(70, 100), w.at(90, 66), w.at(120, 110), w.at(148, 72)}, 4}};
  w.add(strokePath(0, kMixCopyPen, w.client(), curve));
  const std::array<SubPath, 1> line = {SubPath{kBeginFigure, {w.at(6, 90), w.at(60, 90)}, 2}};
  w.add(strokePath(1, kMixCopyPen, w.client(), line));
  const std::array<SubPath, 1> dots = {SubPath{kBeginFigure, {w.at(6, 100), w.at(60, 100)}, 2}};
  w.add(strokePath(2, kMixCopyPen, w.client(), dots));
}

void shapesWindow(Window& w) {
  // Two stars: alternate leaves the centre empty, winding fills it.
  w.add(pen(0, kBlack));
  w.add(attributes(2, kMixCopyPen, kWhite, 0));
  w.add(brushSlot(5, kBrushHatched, kNavy, 5));
  w.add(brushSlot(6, kBrushSolid, kOlive, 0));
  auto star = [&](int cx, int cy) {
    return std::array<Point, 5>{w.at(cx, cy - 24), w.at(cx + 15, cy + 20), w.at(cx - 24, cy - 8),
                                w.at(cx + 24, cy - 8), w.at(cx - 15, cy + 20)};
  };
  w.add(polygon(false, 5, w.client(), star(30, 30)));
  w.add(polygon(true, 6, w.client(), star(84, 30)));
  // A filled blob of curves, and a closed figure whose closing edge is a
  // curve (the three extra points follow the record's points).
  w.add(pen(5, 0));
  w.add(brushSlot(7, kBrushSolid, kTeal, 0));
  const std::array<SubPath, 2> blob = {SubPath{kBeginFigure, {w.at(112, 20), w.at(150, 20)}, 2},
                                       SubPath{kCurves | kCloseFigure,
                                               {w.at(156, 40), w.at(140, 60), w.at(124, 50),
                                                w.at(108, 44), w.at(100, 24), w.at(112, 20)},
                                               3}};
  w.add(fillPath(7, kMixCopyPen, w.client(), blob));
  // A hatched fill whose gaps take the order's background colour.
  w.add(brushSlot(8, kBrushHatched, kMaroon, 2));
  const std::array<SubPath, 2> lens = {
      SubPath{kBeginFigure | kCurves, {w.at(10, 90), w.at(30, 62), w.at(60, 62), w.at(80, 90)}, 4},
      SubPath{kCurves | kCloseFigure, {w.at(60, 104), w.at(30, 104), w.at(10, 90)}, 0}};
  w.add(fillPathWithBackground(8, kMixCopyPen, w.client(), kYellow, lens));
  // Pixels in a row.
  for (int k = 0; k < 30; ++k)
    w.add(pixel(w.x(100 + k * 2), w.y(96 + (k % 3)), k % 2 ? kRed : kBlue));
}

// A DIB of 32-bit pixels made by `pixel(x, y)`, rows top-down.
template <typename F>
Orders dib32(uint16_t slot, uint16_t width, uint16_t height, F&& pixelAt) {
  Orders out;
  out.push_back(dibCreate(slot, width, int16_t(-height), 32, 0));
  Bytes rows;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      u32(rows, pixelAt(x, y));
  }
  for (Bytes& o : dibRows(slot, 0, uint16_t(width * 4), rows))
    out.push_back(std::move(o));
  return out;
}

void patternsWindow(Window& w) {
  // The six hatches, each with its own pattern origin.
  for (int k = 0; k < 6; ++k) {
    w.add(brushSlotAt(9, kBrushHatched, k % 2 ? kBlue : kMaroon, int16_t(k), uint8_t(k * 0x11)));
    w.add(patBlt(w.x(4 + k * 25), w.y(4), 22, 22, 9));
  }
  // An 8 x 8 monochrome device bitmap as pattern, drawn red on yellow by the
  // colours of the transfer, and a colour one with an origin.
  Bytes checks;
  for (int y = 0; y < 8; ++y)
    checks.insert(checks.end(), {uint8_t(y < 4 ? 0xF0 : 0x0F), 0, 0, 0});
  for (Bytes& o : ddbCreate(kPatternMono, 8, -8, 1, checks, 8))
    w.add(std::move(o));
  w.add(brushSlot(10, kBrushDdb, 0, kPatternMono));
  w.add(bitBlt(w.x(4), w.y(30), 0, 0, 48, 24, kPatCopy, 254, 10, kYellow, kRed));
  Bytes bricks(64);
  for (int i = 0; i < 64; ++i)
    bricks[size_t(i)] = uint8_t((i / 8) % 4 == 3 || (i % 8) == ((i / 32) ? 4 : 0) ? 7 : 1);
  for (Bytes& o : ddbCreate(kPatternColour, 8, -8, 8, bricks, 8))
    w.add(std::move(o));
  w.add(brushSlotAt(11, kBrushDdb, 0, kPatternColour, 0x32));
  w.add(patBlt(w.x(56), w.y(30), 48, 24, 11));
  // A DIB pattern (style 5), then part of it inverted through the checks.
  for (Bytes& o : dib32(kDibPattern, 4, 4,
                        [](int x, int y) { return (x + y) % 4 == 0 ? 0x00FF00u : 0xE0E0E0u; })) {
    w.add(std::move(o));
  }
  w.add(brushSlot(12, kBrushDib, 0, kDibPattern));
  w.add(patBlt(w.x(108), w.y(30), 44, 24, 12));
  w.add(bitBlt(w.x(120), w.y(38), 0, 0, 24, 12, kPatInvert, 254, 10, kBlack, kWhite));
  // Stripes, a circle of them through a mask, a sprite without its magenta
  // background, and the sprite's middle blended over stripes at half
  // strength.
  for (Bytes& o :
       dib32(kPicture, 32, 32, [](int x, int) { return (x / 4) % 2 ? 0xFF0000u : 0xFFu; }))
    w.add(std::move(o));
  w.add(dibDraw(kPicture, w.x(4), w.y(60), 32));
  Bytes mask;
  for (int y = 0; y < 32; ++y) {
    uint32_t bits = 0;
    for (int x = 0; x < 32; ++x) {
      if ((x - 16) * (x - 16) + (y - 16) * (y - 16) < 200) bits |= 0x80000000u >> x;
    }
    mask.insert(mask.end(),
                {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)});
  }
  w.add(dibCreate(kMask, 32, -32, 1, 2));
  w.add(dibDefaultColours(kMask, 2));
  for (Bytes& o : dibRows(kMask, 0, 4, mask))
    w.add(std::move(o));
  w.add(maskBlt(kPicture, kMask, w.x(40), w.y(60), 32, 32, 0xCC, 0xAA));
  for (Bytes& o : dib32(kSpriteDib, 16, 16, [](int x, int y) {
         const int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
         return d < 30 ? 0x00C0FFu : d < 60 ? 0x0000A0u : 0xFF00FFu;
       })) {
    w.add(std::move(o));
  }
  w.add(transparentBlt(uint8_t(0x80 | kSpriteDib), w.box(78, 60, 110, 92), Box{0, 0, 16, 16},
                       kMagenta));
  w.add(dibDraw(kPicture, w.x(116), w.y(60), 32));
  w.add(alphaBlend(uint8_t(0x80 | kSpriteDib), w.box(120, 66, 148, 86), Box{4, 4, 12, 12}, 128));
}

void textWindow(Window& w, bool localFonts) {
  // A monochrome glyph font of the small typeface, handles by character.
  const std::string_view characters = smallTypefaceCharacters();
  w.add(glyphFontOf(kMonoGlyphs, 6, kSmallGlyphHeight, uint16_t(characters.size()), 1, false));
  for (uint16_t h = 0; h < characters.size(); ++h)
    w.add(glyph(kMonoGlyphs, h, kSmallGlyphWidth, 6, monochromeGlyph(h)));
  auto handles = [](std::string_view s) {
    std::vector<uint16_t> out;
    for (char c : s)
      out.push_back(smallTypefaceHandle(c));
    return out;
  };
  TextLayout plain;
  plain.colour = kNavy;
  const auto title = handles("GLYPH TEXT 0123");
  w.add(glyphString(kMonoGlyphs, w.x(4), w.y(4), w.client(), title, plain));
  // Opaque, 16-bit handles, explicit advances.
  TextLayout opaque;
  opaque.options = 0x12;
  opaque.bkMode = 2;
  opaque.bk = kYellow;
  opaque.colour = kMaroon;
  const auto wide = handles("SPACED");
  const std::array<int16_t, 6> advances = {9, 9, 9, 9, 9, 9};
  w.add(glyphString(kMonoGlyphs, w.x(4), w.y(14), w.box(2, 13, 70, 23), wide, opaque, advances));
  TextLayout white;
  white.colour = kWhite;
  w.add(fillRect(w.box(76, 13, 150, 23), kTeal));
  w.add(glyphString(kMonoGlyphs, w.x(80), w.y(14), w.client(), handles("WHITE"), white));
  // Coverage glyphs, twice the size, blended in green and in black.
  w.add(glyphFontOf(kCoverageGlyphs, 12, 2 * kSmallGlyphHeight, uint16_t(characters.size()), 0,
                    true));
  for (uint16_t h = 0; h < characters.size(); ++h)
    w.add(glyph(kCoverageGlyphs, h, 2 * kSmallGlyphWidth, 12, coverageGlyph(h)));
  TextLayout green;
  green.colour = kGreen;
  w.add(glyphString(kCoverageGlyphs, w.x(4), w.y(28), w.box(2, 26, 150, 44), handles("SMOOTH"),
                    green));
  TextLayout black;
  w.add(
      glyphString(kCoverageGlyphs, w.x(80), w.y(28), w.box(2, 26, 150, 44), handles("ZEL"), black));
  if (!localFonts) return;
  // The console's own fonts: a sans, a bold italic serif, and a fixed-pitch
  // face with explicit advances and justification.
  FontDescription sans;
  sans.height = -13;
  w.add(font(0, sans, "DejaVu Sans"));
  FontDescription serif;
  serif.height = -14;
  serif.weight = 700;
  serif.italic = 1;
  w.add(font(1, serif, "DejaVu Serif"));
  FontDescription mono;
  mono.height = -12;
  mono.pitchAndFamily = 0x31;
  w.add(font(2, mono, "DejaVu Sans Mono"));
  TextLayout dark;
  w.add(text(0, w.x(4), w.y(48), w.client(), "Remote view", dark));
  TextLayout red;
  red.colour = kRed;
  w.add(text(1, w.x(4), w.y(64), w.client(), "Fonts & text", red));
  TextLayout boxed;
  boxed.options = 0x02;
  boxed.bkMode = 2;
  boxed.bk = rgb(220, 230, 255);
  boxed.colour = kNavy;
  boxed.breakExtra = 12;
  boxed.breakCount = 2;
  w.add(text(2, w.x(4), w.y(82), w.box(2, 80, 150, 96), "a b c", boxed));
  const std::array<int16_t, 5> spread = {14, 14, 14, 14, 14};
  w.add(text(2, w.x(80), w.y(82), w.box(2, 80, 150, 96), "WIDE!", dark, spread));
}

}  // namespace

Orders drawingWindows(const DrawingWindowsOptions& o) {
  Orders out;
  const int16_t step = kDrawingWindowWidth + kDrawingWindowGap;
  // Title bars in colours every display has.
  Window lines(out, o.x, o.y, kNavy);
  linesWindow(lines);
  Window shapes(out, int16_t(o.x + step), o.y, kGreen);
  shapesWindow(shapes);
  Window patterns(out, int16_t(o.x + 2 * step), o.y, kMaroon);
  patternsWindow(patterns);
  Window text(out, int16_t(o.x + 3 * step), o.y, rgb(128, 0, 128));
  textWindow(text, o.localFonts);
  return out;
}

}  // namespace zel::refagent::scene
