/*
 * Encodes drawing and text orders as byte vectors, each starting with its order code followed by
 * fields that u8, u16, u32 and box append. Several orders are variants made by rewriting the code
 * byte of another one: brushSlotAt from brushSlot and alphaBlend from transparentBlt; text and
 * glyphString pick their code by whether advances are given. Orders that call sealLength start
 * with the code and two zero bytes and make that call after their last field. The helpers in the
 * unnamed namespace write repeated records and carry no counts; each caller writes the count
 * itself, placed where its order expects it.
 */
#include "refagent/scene/drawing_order_writer.h"

namespace zel::refagent::scene {
namespace {

// Each point is x then y as 16-bit values; negative coordinates go in through the uint16_t cast.
void points(Bytes& b, std::span<const Point> ps) {
  for (const Point& p : ps) {
    u16(b, uint16_t(p.x));
    u16(b, uint16_t(p.y));
  }
}

// Writes x1 then x2 for each run.
void runs(Bytes& b, std::span<const Run> rs) {
  for (const Run& r : rs) {
    u16(b, r.x1);
    u16(b, r.x2);
  }
}

void subPaths(Bytes& b, std::span<const SubPath> paths) {
  for (const SubPath& p : paths) {
    // The count written comes from the field, not from points.size(), so points beyond the count
    // are still written.
    u32(b, p.flags);
    u32(b, p.count);
    points(b, p.points);
  }
}

// The header of 109/171 from the font slot to the text colour.
void textHeader(Bytes& b, int16_t x, int16_t y, Box clip, size_t n, const TextLayout& l) {
  // n is the number of characters or glyph handles that follow the header.
  u16(b, uint16_t(x));
  u16(b, uint16_t(y));
  box(b, clip);
  u16(b, uint32_t(n));
  u16(b, l.options);
  u16(b, uint16_t(l.bkMode));
  u16(b, uint16_t(l.breakExtra));
  u16(b, uint16_t(l.breakCount));
  u16(b, uint16_t(l.charExtra));
  u32(b, l.bk);
  u32(b, l.colour);
}

void advancesOf(Bytes& b, std::span<const int16_t> advances) {
  // An empty span writes nothing, which is what text and glyphString expect for their codes
  // without advances.
  for (int16_t a : advances)
    u16(b, uint16_t(a));
}

}  // namespace

// Code, slot, then style, colour and hatch: 10 bytes in all.
Bytes brushSlot(uint8_t slot, int16_t style, uint32_t colour, int16_t hatch) {
  Bytes b{106, slot};
  u16(b, uint16_t(style));
  u32(b, colour);
  u16(b, uint16_t(hatch));
  return b;
}

Bytes brushSlotAt(uint8_t slot, int16_t style, uint32_t colour, int16_t hatch, uint8_t origin) {
  Bytes b = brushSlot(slot, style, colour, hatch);
  // Turns 106 into 152 and adds the origin byte at the end: x 3 and y 5 give 0x53.
  b[0] = 152;
  u8(b, origin);
  return b;
}

Bytes pen(uint8_t style, uint32_t colour) {
  Bytes b{111, style};
  u32(b, colour);
  return b;
}

Bytes attributes(uint8_t bkMode, int16_t mix, uint32_t bk, uint32_t text) {
  Bytes b{112, bkMode};
  u16(b, uint16_t(mix));
  u32(b, bk);
  u32(b, text);
  return b;
}

Bytes lineBrush(uint8_t slot) {
  return Bytes{122, slot};
}

Bytes extendedPen(uint8_t slot, uint32_t style, uint32_t width, int16_t brushStyle, uint32_t colour,
                  int16_t hatch) {
  // The slot comes after the two zero bytes that follow the code.
  Bytes b{186, 0, 0, slot};
  u32(b, style);
  u32(b, width);
  u16(b, uint16_t(brushStyle));
  u32(b, colour);
  u16(b, uint16_t(hatch));
  // A zero 16-bit field ends the record.
  u16(b, 0);
  sealLength(b);
  return b;
}

Bytes polyline(Box clip, std::span<const Point> ps) {
  Bytes b{110};
  box(b, clip);
  // Here the count comes after the clip; horizontalLines writes its count before the clip.
  u16(b, uint32_t(ps.size()));
  points(b, ps);
  return b;
}

Bytes polygon(bool winding, uint8_t brush, Box clip, std::span<const Point> ps) {
  // 148 for winding fill, 147 otherwise, then the brush slot.
  Bytes b{uint8_t(winding ? 148 : 147), brush};
  box(b, clip);
  u16(b, uint32_t(ps.size()));
  points(b, ps);
  return b;
}

Bytes horizontalLines(Box clip, uint16_t y, std::span<const Run> rs) {
  Bytes b{123};
  u16(b, uint32_t(rs.size()));
  box(b, clip);
  u16(b, y);
  runs(b, rs);
  return b;
}

Bytes spans(Box clip, uint16_t firstRow, uint16_t endRow, std::span<const Run> rs) {
  Bytes b{178};
  box(b, clip);
  u16(b, uint32_t(rs.size()));
  // The row range comes before the runs, after the count.
  u16(b, firstRow);
  u16(b, endRow);
  runs(b, rs);
  return b;
}

Bytes pixel(int16_t x, int16_t y, uint32_t colour) {
  Bytes b{131};
  u16(b, uint16_t(x));
  u16(b, uint16_t(y));
  u32(b, colour);
  return b;
}

Bytes fillRect(Box rect, uint32_t colour) {
  Bytes b{133};
  box(b, rect);
  u32(b, colour);
  return b;
}

Bytes patBlt(int16_t x, int16_t y, int16_t w, int16_t h, uint8_t brush) {
  Bytes b{160};
  // Width and height travel in the right and bottom fields of the box.
  box(b, Box{x, y, w, h});
  u8(b, brush);
  return b;
}

Bytes bitBlt(int16_t x, int16_t y, int16_t sx, int16_t sy, int16_t w, int16_t h, uint32_t rop,
             uint8_t source, uint8_t brush, uint32_t bk, uint32_t text) {
  Bytes b{154};
  // The box carries destination x, y and then source x, y; width and height follow.
  box(b, Box{x, y, sx, sy});
  u16(b, uint16_t(w));
  u16(b, uint16_t(h));
  u32(b, rop);
  u32(b, bk);
  u32(b, text);
  // Source and brush are the last two bytes, after the raster operation and colours.
  b.insert(b.end(), {source, brush});
  return b;
}

Bytes srcCopy(int16_t x, int16_t y, int16_t sx, int16_t sy, int16_t w, int16_t h, uint8_t source) {
  Bytes b{156};
  box(b, Box{x, y, sx, sy});
  u16(b, uint16_t(w));
  u16(b, uint16_t(h));
  u8(b, source);
  return b;
}

Bytes stretchBlt(Box dest, Box source, uint32_t rop, uint16_t sourceRef, uint8_t brush, Box clip) {
  Bytes b{132};
  box(b, dest);
  box(b, source);
  u32(b, rop);
  box(b, clip);
  // Always writes 0xFFFFFF then 0 here, the same pair bitBlt uses by default.
  u32(b, 0xFFFFFF);
  u32(b, 0);
  u16(b, sourceRef);
  u8(b, brush);
  return b;
}

Bytes maskBlt(uint8_t source, uint8_t mask, int32_t x, int32_t y, int32_t w, int32_t h,
              uint8_t foreground, uint8_t background) {
  // Both slot bytes get their top bit set; slot 3 becomes 0x83.
  Bytes b{190, 0, 0, uint8_t(0x80 | source), uint8_t(0x80 | mask)};
  // After x, y, w and h come four zero words.
  for (int32_t v : {x, y, w, h, 0, 0, 0, 0})
    u32(b, uint32_t(v));
  // Foreground 0x0C and background 0xAA give 0x0000AA0C.
  u32(b, uint32_t(background) << 8 | foreground);
  return b;
}

Bytes transparentBlt(uint8_t source, Box dest, Box from, uint32_t transparent, Box clip) {
  Bytes b{200, 0, 0, source};
  box(b, dest);
  box(b, from);
  box(b, clip);
  u32(b, transparent);
  sealLength(b);
  return b;
}

Bytes alphaBlend(uint8_t source, Box dest, Box from, uint8_t constantAlpha, Box clip) {
  // The alpha goes in bits 16 to 23 of the colour field: 128 gives 0x00800000.
  Bytes b = transparentBlt(source, dest, from, uint32_t(constantAlpha) << 16, clip);
  b[0] = 201;
  return b;
}

Bytes strokePath(uint8_t pen, int16_t mix, Box clip, std::span<const SubPath> paths) {
  // The mix is kept to its low byte; fillPath puts an extra zero before the mix.
  Bytes b{184, 0, 0, pen, uint8_t(mix), 0};
  u16(b, uint32_t(paths.size()));
  box(b, clip);
  subPaths(b, paths);
  sealLength(b);
  return b;
}

Bytes fillPath(uint8_t brush, int16_t mix, Box clip, std::span<const SubPath> paths) {
  Bytes b{185, 0, 0, brush, 0, uint8_t(mix), 0};
  u16(b, uint32_t(paths.size()));
  box(b, clip);
  subPaths(b, paths);
  sealLength(b);
  return b;
}

Bytes fillPathWithBackground(uint8_t brush, int16_t mix, Box clip, uint32_t bk,
                             std::span<const SubPath> paths) {
  Bytes b{194, 0, 0, brush, 0, uint8_t(mix), 0};
  u16(b, uint32_t(paths.size()));
  box(b, clip);
  u32(b, bk);
  subPaths(b, paths);
  sealLength(b);
  return b;
}

Bytes font(uint8_t slot, const FontDescription& d, std::string_view face) {
  Bytes b{107, slot};
  for (int16_t v : {d.height, d.width, int16_t(0), int16_t(0), d.weight})
    u16(b, uint16_t(v));
  b.insert(b.end(),
           {d.italic, d.underline, d.strikeOut, d.charSet, 0, 0, d.quality, d.pitchAndFamily});
  // The face name is written as given and ended with a zero byte.
  b.insert(b.end(), face.begin(), face.end());
  u8(b, 0);
  return b;
}

Bytes text(uint8_t slot, int16_t x, int16_t y, Box clip, std::string_view chars,
           const TextLayout& layout, std::span<const int16_t> advances) {
  Bytes b{uint8_t(advances.empty() ? 109 : 108), slot};
  textHeader(b, x, y, clip, chars.size(), layout);
  b.insert(b.end(), chars.begin(), chars.end());
  advancesOf(b, advances);
  return b;
}

Bytes glyphFontOf(uint8_t slot, uint16_t cellWidth, uint16_t cellHeight, uint16_t count,
                  uint8_t growable, bool coverage) {
  // The code is chosen by coverage; the layout after it is the same for both.
  Bytes b{uint8_t(coverage ? 203 : 168), slot};
  u16(b, cellWidth);
  u16(b, cellHeight);
  u16(b, count);
  u8(b, growable);
  return b;
}

Bytes glyphString(uint8_t slot, int16_t x, int16_t y, Box clip, std::span<const uint16_t> handles,
                  const TextLayout& layout, std::span<const int16_t> advances) {
  Bytes b{uint8_t(advances.empty() ? 171 : 170), slot};
  textHeader(b, x, y, clip, handles.size(), layout);
  for (uint16_t h : handles) {
    // Option bit 0x10 gives each handle two bytes; without it each handle takes one.
    if (layout.options & 0x10) {
      u16(b, h);
    } else {
      u8(b, h);
    }
  }
  advancesOf(b, advances);
  return b;
}

}  // namespace zel::refagent::scene
