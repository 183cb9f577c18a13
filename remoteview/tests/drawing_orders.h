// Builders of the drawing orders for the tests, written from the order
// layouts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "remoteview/tests/order_builder.h"

namespace zel::remoteview::testing {

inline Bytes noClip() {
  return Bytes{}.i16(-1).i16(0).i16(-1).i16(0);
}
inline Bytes clipRect(int l, int t, int r, int b) {
  return Bytes{}.i16(l).i16(t).i16(r).i16(b);
}

// 106 (no origin) or 152 (with the origin byte).
inline Bytes brush(uint8_t slot, int style, uint32_t colour, int hatch) {
  return Bytes{106}.u8(slot).i16(style).u32(colour).i16(hatch);
}
inline Bytes brushAt(uint8_t slot, int style, uint32_t colour, int hatch, uint8_t origin) {
  return Bytes{152}.u8(slot).i16(style).u32(colour).i16(hatch).u8(origin);
}
inline Bytes pen(uint8_t style, uint32_t colour) {
  return Bytes{111}.u8(style).u32(colour);
}
inline Bytes attributes(uint8_t bkMode, int mix, uint32_t bk, uint32_t text) {
  return Bytes{112}.u8(bkMode).i16(mix).u32(bk).u32(text);
}
inline Bytes lineBrush(uint8_t slot) {
  return Bytes{122}.u8(slot);
}
inline Bytes patBlt(int x, int y, int w, int h, uint8_t brushSlot) {
  return Bytes{160}.i16(x).i16(y).i16(w).i16(h).u8(brushSlot);
}
inline Bytes bitBlt(int x, int y, int sx, int sy, int w, int h, uint32_t rop, uint8_t source,
                    uint8_t brushSlot, uint32_t bk = 0xFFFFFF, uint32_t text = 0) {
  return Bytes{154}
      .i16(x)
      .i16(y)
      .i16(sx)
      .i16(sy)
      .i16(w)
      .i16(h)
      .u32(rop)
      .u32(bk)
      .u32(text)
      .u8(source)
      .u8(brushSlot);
}
inline Bytes srcCopy(int x, int y, int sx, int sy, int w, int h, uint8_t source) {
  return Bytes{156}.i16(x).i16(y).i16(sx).i16(sy).i16(w).i16(h).u8(source);
}
inline Bytes fillRect(int l, int t, int r, int b, uint32_t colour) {
  return Bytes{133}.i16(l).i16(t).i16(r).i16(b).u32(colour);
}
inline Bytes hlines(int y, std::initializer_list<std::pair<int, int>> runs,
                    const Bytes& clip = noClip()) {
  Bytes b = Bytes{123}.u16(uint32_t(runs.size())).add(clip).u16(y);
  for (auto [x1, x2] : runs)
    b.u16(x1).u16(x2);
  return b;
}
inline Bytes spans(int first, int end, std::initializer_list<std::pair<int, int>> runs,
                   const Bytes& clip = noClip()) {
  Bytes b = Bytes{178}.add(clip).u16(uint32_t(runs.size())).u16(first).u16(end);
  for (auto [x1, x2] : runs)
    b.u16(x1).u16(x2);
  return b;
}
inline Bytes polyline(std::initializer_list<std::pair<int, int>> points,
                      const Bytes& clip = noClip()) {
  Bytes b = Bytes{110}.add(clip).u16(uint32_t(points.size()));
  for (auto [x, y] : points)
    b.i16(x).i16(y);
  return b;
}
inline Bytes polygon(uint8_t code, uint8_t brushSlot,
                     std::initializer_list<std::pair<int, int>> points,
                     const Bytes& clip = noClip()) {
  Bytes b = Bytes{code}.u8(brushSlot).add(clip).u16(uint32_t(points.size()));
  for (auto [x, y] : points)
    b.i16(x).i16(y);
  return b;
}
// An 8-bit device bitmap in one 119 order: `rows` top-down, width bytes
// each (padded here to four bytes).
inline Bytes ddbPixels(uint16_t slot, uint16_t width, uint16_t height,
                       std::initializer_list<uint8_t> pixels) {
  const uint32_t stride = (width + 3u) & ~3u;
  Bytes b = Bytes{119}
                .u16(slot)
                .u16(width)
                .i16(-int(height))
                .u16(height)
                .u8(8)
                .u8(0)
                .u32(stride * height)
                .u16(0);
  auto it = pixels.begin();
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < stride; ++x)
      b.u8(x < width && it != pixels.end() ? *it++ : 0);
  }
  return b;
}

// 168 (monochrome) or 203 (held coverage) glyph font.
inline Bytes glyphFont(uint8_t slot, uint16_t cellWidth, uint16_t cellHeight, uint16_t count,
                       uint8_t growable = 0, bool held = false) {
  return Bytes{uint8_t(held ? 203 : 168)}
      .u8(slot)
      .u16(cellWidth)
      .u16(cellHeight)
      .u16(count)
      .u8(growable);
}
// 169 with the glyph's rows (already padded as the font wants them).
inline Bytes glyph(uint8_t slot, uint16_t handle, uint16_t width, int16_t advance,
                   const Bytes& rows) {
  return Bytes{169}.u8(slot).u16(handle).u16(width).i16(advance).add(rows);
}
// A monochrome glyph `width` wide (at most 16) and `height` tall whose rows
// are all `bits` (high bit first).
inline Bytes solidGlyph(uint8_t slot, uint16_t handle, uint16_t width, int16_t advance,
                        uint16_t height, uint16_t bits = 0xFFFF) {
  Bytes rows;
  const uint16_t mask = uint16_t(0xFFFF << (16 - width));
  for (int y = 0; y < height; ++y)
    rows.u8((bits & mask) >> 8).u8(bits & mask);
  return glyph(slot, handle, width, advance, rows);
}
// 171 (or 170 with advances) at (x, y) with background mode, colours and
// handles; `options` 0x10 makes the handles 16-bit.
inline Bytes glyphText(uint8_t slot, int x, int y, const Bytes& clip,
                       std::initializer_list<uint16_t> handles, uint16_t options, int bkMode,
                       uint32_t bk, uint32_t text, std::initializer_list<int16_t> advances = {}) {
  const bool dx = advances.size() > 0;
  Bytes b = Bytes{uint8_t(dx ? 170 : 171)}
                .u8(slot)
                .i16(x)
                .i16(y)
                .add(clip)
                .u16(uint32_t(handles.size()))
                .u16(options)
                .i16(bkMode)
                .fill(6, 0)
                .u32(bk)
                .u32(text);
  for (uint16_t h : handles) {
    if (options & 0x10) {
      b.u16(h);
    } else {
      b.u8(h);
    }
  }
  for (int16_t a : advances)
    b.i16(a);
  return b;
}

// 190: a masked copy from DIB slot references `source` and `mask` (0x80 +
// slot) to (x, y) of width x height, source and mask from their (0, 0).
inline Bytes maskedCopy(int x, int y, int w, int h, uint32_t rop4, uint8_t source = 0x81,
                        uint8_t mask = 0x82) {
  return Bytes{190}
      .u16(0)
      .u8(source)
      .u8(mask)
      .i32(x)
      .i32(y)
      .i32(w)
      .i32(h)
      .i32(0)
      .i32(0)
      .i32(0)
      .i32(0)
      .u32(rop4);
}

}  // namespace zel::remoteview::testing
