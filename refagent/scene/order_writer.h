// The agent's side of the display-order stream: builders of the orders a
// desktop is described with (screen size, palette, DIBs and their rows,
// device bitmaps, JPEG pictures, run-length sections, cursors, the pointer,
// saved screen areas) and the planar and run-length encoders they need.
// Written from the agent's side of the format; nothing here is shared with
// the console.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "refagent/run_length_groups.h"
#include "refagent/scene/field_writer.h"

namespace zel::refagent::scene {

// Orders built for one purpose, in sequence.
using Orders = std::vector<Bytes>;

Bytes screenSize(int16_t width, int16_t height);
// Palette entries from `first`, each (red, green, blue).
Bytes paletteRgb(uint8_t first, std::span<const std::array<uint8_t, 3>> entries);

// An uncompressed DIB in a slot (its bits come by rows orders).
Bytes dibCreate(uint16_t slot, uint16_t width, int16_t height, uint8_t bits, uint16_t colours);
// The slot's colour table: the default 2, 16 or 256 colours, or RGB quads
// (blue, green, red, 0).
Bytes dibDefaultColours(uint16_t slot, uint16_t count);
Bytes dibRgbColours(uint16_t slot, std::span<const std::array<uint8_t, 4>> quads);
// Rows copied into a slot: a 166 and as many 167 as the rows need.
Orders dibRows(uint16_t slot, uint16_t firstRow, uint16_t bytesPerRow,
               std::span<const uint8_t> rows);
// Rows of 24- or 32-bit pixels sent planar and run-length coded (208, 167).
Orders dibRowsPlanar(uint16_t slot, uint16_t firstRow, uint16_t bytesPerRow, int bytesPerPixel,
                     std::span<const uint8_t> rows);
Bytes dibDraw(uint16_t slot, int16_t x, int16_t y, uint16_t rows);
// `dest` and `source` hold x, y, width and height in that order.
Bytes dibStretch(uint16_t slot, Box dest, Box source, uint32_t rop);
Bytes dibFree(uint16_t slot);

// A device bitmap from 8-bit (or 1-bit) rows, split over 119 and 120.
Orders ddbCreate(uint16_t slot, uint16_t width, int16_t height, uint8_t bits,
                 std::span<const uint8_t> rows, uint16_t rowsPerOrder);

// A JPEG picture into a DIB slot, split into pieces of at most `piece`
// bytes of data (192, then 193).
Orders jpegRows(uint16_t slot, uint16_t firstRow, uint16_t bytesPerRow, uint16_t rows,
                std::span<const uint8_t> jpeg, size_t piece);

// A run-length (8-bit) DIB section and the data that completes it, drawn at
// (x, y) when complete.
Bytes rleSection(uint16_t slot, uint16_t width, int16_t height,
                 std::span<const std::array<uint8_t, 4>> quads, uint32_t dataSize);
Orders rleSectionBits(uint8_t slot, std::span<const uint8_t> data, int32_t x, int32_t y,
                      size_t piece);

Bytes cursorMono(uint8_t slot, uint16_t hotX, uint16_t hotY, uint16_t width, uint16_t height,
                 std::span<const uint8_t> andMask, std::span<const uint8_t> xorMask);
Bytes cursorColour(uint8_t slot, uint32_t hotX, uint32_t hotY, uint8_t maskRef, uint8_t colourRef);
Bytes cursorSelect(uint8_t slot);
Bytes pointerAt(uint16_t x, uint16_t y);
// Save (116), restore (117) and discard (118) of a screen area whose right
// and bottom edges are inclusive.
Bytes screenBits(uint8_t code, Box inclusive);

// The small orders of the drawing and text families, for synthetic streams.
Bytes srcCopySmall(int16_t x, int16_t y, uint8_t sx, uint8_t sy, uint8_t w, uint8_t h,
                   uint8_t source);
Bytes patBltSmall(int16_t x, int16_t y, uint8_t w, uint8_t h, uint8_t brush);
Bytes glyphFont(uint8_t slot, uint16_t cellWidth, uint16_t cellHeight, uint16_t count);
Bytes glyph(uint8_t slot, uint16_t handle, uint16_t width, int16_t advance,
            std::span<const uint8_t> bits);
Bytes glyphText(uint8_t slot, int16_t x, int16_t y, Box clip, std::span<const uint8_t> handles);

// Planar run-length coding of one row: the bytes of each pixel position form
// a plane, planes one after the other, coded as runs (control byte with bit
// 7: the next byte repeated) and literal stretches.
Bytes planarRow(std::span<const uint8_t> row, int bytesPerPixel);
// Run-length coding of an 8-bit picture (rows from the bottom up, each ended
// by 0 0, the picture by 0 1). `rows` are top-down, `width` bytes each.
Bytes rle8(std::span<const uint8_t> rows, uint16_t width, uint16_t height);

}  // namespace zel::refagent::scene
