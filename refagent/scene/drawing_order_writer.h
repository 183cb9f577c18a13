// The agent's side of the drawing and text orders: brushes, pens and
// attributes, block transfers and stretches, masked, transparent and
// alpha-blended copies, lines, spans, polygons, rectangle fills, paths,
// fonts and text, glyph fonts, glyphs and glyph text. Written from the
// agent's side of the format.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "refagent/scene/field_writer.h"

namespace zel::refagent::scene {

struct Point {
  int16_t x = 0, y = 0;
};

// A run of a horizontal line or span: from x1 up to x2.
struct Run {
  uint16_t x1 = 0, x2 = 0;
};

// Brush styles and the mix modes the scene uses.
enum : int16_t { kBrushSolid = 0, kBrushHollow = 1, kBrushHatched = 2, kBrushDdb = 3 };
enum : int16_t { kBrushDib = 5 };
enum : int16_t { kMixCopyPen = 13, kMixXorPen = 7, kMixNotXorPen = 10 };
inline constexpr uint32_t kPatCopy = 0x00F00021;
inline constexpr uint32_t kPatInvert = 0x005A0049;
inline constexpr uint32_t kSrcCopyRop = 0x00CC0020;

// 106, or 152 with a pattern origin (x in the low nibble, y in the high).
Bytes brushSlot(uint8_t slot, int16_t style, uint32_t colour, int16_t hatch);
Bytes brushSlotAt(uint8_t slot, int16_t style, uint32_t colour, int16_t hatch, uint8_t origin);
Bytes pen(uint8_t style, uint32_t colour);
// Background mode (1 transparent, 2 opaque), mix mode and colours.
Bytes attributes(uint8_t bkMode, int16_t mix, uint32_t bk, uint32_t text);
Bytes lineBrush(uint8_t slot);
// Extended pen: the style word (type, end cap, join, basic style), width and
// a solid or hatched brush.
Bytes extendedPen(uint8_t slot, uint32_t style, uint32_t width, int16_t brushStyle, uint32_t colour,
                  int16_t hatch);

Bytes polyline(Box clip, std::span<const Point> points);
Bytes polygon(bool winding, uint8_t brush, Box clip, std::span<const Point> points);
Bytes horizontalLines(Box clip, uint16_t y, std::span<const Run> runs);
Bytes spans(Box clip, uint16_t firstRow, uint16_t endRow, std::span<const Run> runs);
Bytes pixel(int16_t x, int16_t y, uint32_t colour);
Bytes fillRect(Box rect, uint32_t colour);

// 160: a pattern fill of the rectangle at (x, y), w x h, with a brush slot.
Bytes patBlt(int16_t x, int16_t y, int16_t w, int16_t h, uint8_t brush);
// 154: the full transfer form.
Bytes bitBlt(int16_t x, int16_t y, int16_t sx, int16_t sy, int16_t w, int16_t h, uint32_t rop,
             uint8_t source, uint8_t brush, uint32_t bk = 0xFFFFFF, uint32_t text = 0);
// 156: a copy from a bitmap slot (or 255, the screen).
Bytes srcCopy(int16_t x, int16_t y, int16_t sx, int16_t sy, int16_t w, int16_t h, uint8_t source);
// 132: destination and source as x, y, width, height.
Bytes stretchBlt(Box dest, Box source, uint32_t rop, uint16_t sourceRef, uint8_t brush,
                 Box clip = kNoClip);
// 190: a copy from DIB slot `source` through the monochrome DIB slot `mask`,
// with the foreground (mask 1) and background (mask 0) operation indexes.
Bytes maskBlt(uint8_t source, uint8_t mask, int32_t x, int32_t y, int32_t w, int32_t h,
              uint8_t foreground, uint8_t background);
// 200 and 201 from a bitmap reference; rectangles as left, top, right, bottom.
Bytes transparentBlt(uint8_t source, Box dest, Box from, uint32_t transparent, Box clip = kNoClip);
Bytes alphaBlend(uint8_t source, Box dest, Box from, uint8_t constantAlpha, Box clip = kNoClip);

// A sub-path record of the path orders.
struct SubPath {
  uint32_t flags = 0;
  std::vector<Point> points;
  // Points counted in the record (the closing curve's three are not).
  uint32_t count = 0;
};
inline constexpr uint32_t kBeginFigure = 0x01;
inline constexpr uint32_t kCloseFigure = 0x0A;  // end and close
inline constexpr uint32_t kCurves = 0x10;
Bytes strokePath(uint8_t pen, int16_t mix, Box clip, std::span<const SubPath> paths);
Bytes fillPath(uint8_t brush, int16_t mix, Box clip, std::span<const SubPath> paths);
Bytes fillPathWithBackground(uint8_t brush, int16_t mix, Box clip, uint32_t bk,
                             std::span<const SubPath> paths);

struct FontDescription {
  int16_t height = -12;
  int16_t width = 0;
  int16_t weight = 400;
  uint8_t italic = 0, underline = 0, strikeOut = 0;
  uint8_t charSet = 0;
  uint8_t quality = 3;
  uint8_t pitchAndFamily = 0;
};
Bytes font(uint8_t slot, const FontDescription& d, std::string_view face);

struct TextLayout {
  uint16_t options = 0;  // 0x02: fill the rectangle with the background
  int16_t bkMode = 1;
  int16_t breakExtra = 0, breakCount = 0, charExtra = 0;
  uint32_t bk = 0xFFFFFF, colour = 0;
};
// 109, or 108 when advances are given (one per character).
Bytes text(uint8_t slot, int16_t x, int16_t y, Box clip, std::string_view chars,
           const TextLayout& layout, std::span<const int16_t> advances = {});

// 168, or 203 for a font whose glyphs are 4-bit coverage values.
Bytes glyphFontOf(uint8_t slot, uint16_t cellWidth, uint16_t cellHeight, uint16_t count,
                  uint8_t growable, bool coverage);
// 171 (or 170 with advances); handles are 16-bit with option 0x10.
Bytes glyphString(uint8_t slot, int16_t x, int16_t y, Box clip, std::span<const uint16_t> handles,
                  const TextLayout& layout, std::span<const int16_t> advances = {});

}  // namespace zel::refagent::scene
