/*
 * Builds display orders as byte strings: each order starts with its code byte, followed by fields
 * in the widths the u8, u16, u32 and box helpers write. Pixel data too large for one order goes
 * out as a first order carrying the header, then continuation orders carrying only data. rle8 and
 * planarRow produce encoded payloads for these orders, and the caller sends the resulting Orders
 * in sequence.
 */
#include "refagent/scene/order_writer.h"

#include <algorithm>
#include <cstring>

namespace zel::refagent::scene {
namespace {

// Rows one order of 166, 208 or 167 carries.
size_t rowsPerOrder(uint16_t bytesPerRow, size_t rows) {
  // When all rows fit, under 32,748 bytes, one order takes them all; otherwise each order takes
  // 16384/bytesPerRow rows. For 400-byte rows, 100 rows make 40,000 bytes, so each order takes 40
  // rows.
  if (size_t(bytesPerRow) * rows < 32748) return rows;
  return 16384 / bytesPerRow;
}

}  // namespace

Bytes screenSize(int16_t width, int16_t height) {
  Bytes b{130};
  u16(b, uint16_t(width));
  u16(b, uint16_t(height));
  u8(b, 0);
  return b;
}

Bytes paletteRgb(uint8_t first, std::span<const std::array<uint8_t, 3>> entries) {
  Bytes b{121, first};
  u16(b, uint32_t(entries.size()));
  for (const auto& e : entries) {
    // Each entry's three bytes are written in reverse order.
    u8(b, e[2]);
    u8(b, e[1]);
    u8(b, e[0]);
  }
  return b;
}

Bytes dibCreate(uint16_t slot, uint16_t width, int16_t height, uint8_t bits, uint16_t colours) {
  // Each row is padded to whole 32-bit words: 10 pixels at 24 bits gives (240+31)/32*4 = 32 bytes.
  const uint32_t stride = (uint32_t(bits) * width + 31) / 32 * 4;
  // A negative height counts by its magnitude for the size field, but the height field is sent as
  // given.
  const uint32_t rows = uint32_t(height < 0 ? -height : height);
  Bytes b{124};
  u16(b, slot);
  u16(b, width);
  u16(b, uint16_t(height));
  u16(b, 0);
  u8(b, bits);
  u8(b, 0);
  u32(b, stride * rows);
  u16(b, colours);
  return b;
}

Bytes dibDefaultColours(uint16_t slot, uint16_t count) {
  Bytes b{128};
  u16(b, slot);
  u16(b, count);
  return b;
}

Bytes dibRgbColours(uint16_t slot, std::span<const std::array<uint8_t, 4>> quads) {
  Bytes b{127};
  u16(b, slot);
  u16(b, uint32_t(quads.size()));
  for (const auto& q : quads)
    append(b, q);
  return b;
}

namespace {

// 166 or 208 with the rows of the first order, then 167 for the rest; each
// row given by `encode`.
template <typename Encode>
Orders rowsOrders(uint8_t code, uint16_t slot, uint16_t firstRow, uint16_t bytesPerRow, size_t rows,
                  Encode encode) {
  Orders out;
  // rowsPerOrder gives 0 for rows over 16,384 bytes, so at least one row per order is forced.
  const size_t perOrder = std::max<size_t>(1, rowsPerOrder(bytesPerRow, rows));
  size_t done = 0;
  Bytes order{code};
  u16(order, slot);
  u16(order, 0);
  u16(order, firstRow);
  u16(order, bytesPerRow);
  u16(order, uint32_t(rows));
  // The do-while emits the header order even when there are no rows. Every order after it is a
  // bare 167 followed by row data.
  do {
    const size_t n = std::min(perOrder, rows - done);
    for (size_t r = 0; r < n; ++r)
      append(order, encode(done + r));
    out.push_back(order);
    done += n;
    order = Bytes{167};
  } while (done < rows);
  return out;
}

}  // namespace

Orders dibRows(uint16_t slot, uint16_t firstRow, uint16_t bytesPerRow,
               std::span<const uint8_t> rows) {
  const size_t count = bytesPerRow ? rows.size() / bytesPerRow : 0;
  return rowsOrders(166, slot, firstRow, bytesPerRow, count, [&](size_t r) {
    return Bytes(rows.begin() + long(r * bytesPerRow), rows.begin() + long((r + 1) * bytesPerRow));
  });
}

Orders dibRowsPlanar(uint16_t slot, uint16_t firstRow, uint16_t bytesPerRow, int bytesPerPixel,
                     std::span<const uint8_t> rows) {
  const size_t count = bytesPerRow ? rows.size() / bytesPerRow : 0;
  return rowsOrders(208, slot, firstRow, bytesPerRow, count, [&](size_t r) {
    // Each row is reordered into planes and run-coded on its own, so the bytes per order are the
    // coded sizes, not bytesPerRow.
    return planarRow(rows.subspan(r * bytesPerRow, bytesPerRow), bytesPerPixel);
  });
}

Bytes dibDraw(uint16_t slot, int16_t x, int16_t y, uint16_t rows) {
  Bytes b{129};
  u16(b, slot);
  u32(b, 0);
  u16(b, uint16_t(x));
  u16(b, uint16_t(y));
  u16(b, rows);
  box(b, kNoClip);
  u32(b, 0xFFFFFF);
  u32(b, 0);
  return b;
}

Bytes dibStretch(uint16_t slot, Box dest, Box source, uint32_t rop) {
  Bytes b{139, 255};
  u16(b, slot);
  box(b, dest);  // x, y, width, height
  box(b, source);
  u32(b, rop);
  box(b, kNoClip);
  u32(b, 0xFFFFFF);
  u32(b, 0);
  return b;
}

Bytes dibFree(uint16_t slot) {
  Bytes b{140};
  u16(b, slot);
  return b;
}

Orders ddbCreate(uint16_t slot, uint16_t width, int16_t height, uint8_t bits,
                 std::span<const uint8_t> rows, uint16_t rowsPerOrderWanted) {
  const uint32_t stride = (uint32_t(bits) * width + 31) / 32 * 4;
  const uint32_t total = uint32_t(height < 0 ? -height : height);
  // The first order carries between 1 and the total number of rows, and rows must hold at least
  // that many rows of stride bytes.
  const uint32_t perOrder = std::max<uint32_t>(1, std::min<uint32_t>(rowsPerOrderWanted, total));
  Orders out;
  Bytes first{119};
  u16(first, slot);
  u16(first, width);
  u16(first, uint16_t(height));
  u16(first, perOrder);
  u8(first, bits);
  u8(first, 0);
  u32(first, stride * total);
  u16(first, 0);
  append(first, rows.first(size_t(perOrder) * stride));
  out.push_back(first);
  // Each continuation carries min(rows of the previous order, rows left).
  uint32_t done = perOrder, previous = perOrder;
  while (done < total) {
    const uint32_t n = std::min(previous, total - done);
    Bytes more{120};
    append(more, rows.subspan(size_t(done) * stride, size_t(n) * stride));
    out.push_back(more);
    done += n;
    previous = n;
  }
  return out;
}

Orders jpegRows(uint16_t slot, uint16_t firstRow, uint16_t bytesPerRow, uint16_t rows,
                std::span<const uint8_t> jpeg, size_t piece) {
  Orders out;
  // The header order carries the full JPEG size and at most piece bytes; each 193 order carries
  // the next piece.
  const size_t first = std::min(jpeg.size(), piece);
  Bytes b{192, 0, 0};
  u16(b, slot);
  u16(b, 0);
  u16(b, firstRow);
  u16(b, bytesPerRow);
  u16(b, rows);
  u32(b, uint32_t(jpeg.size()));
  append(b, jpeg.first(first));
  sealLength(b);
  out.push_back(b);
  for (size_t at = first; at < jpeg.size(); at += piece) {
    Bytes more{193, 0, 0};
    append(more, jpeg.subspan(at, std::min(piece, jpeg.size() - at)));
    sealLength(more);
    out.push_back(more);
  }
  return out;
}

Bytes rleSection(uint16_t slot, uint16_t width, int16_t height,
                 std::span<const std::array<uint8_t, 4>> quads, uint32_t dataSize) {
  Bytes b{183, 0, 0, 0};
  u16(b, slot);
  u16(b, width);
  u16(b, uint16_t(height));
  u16(b, 0);
  u8(b, 8);
  u8(b, 1);
  u32(b, dataSize);
  u16(b, uint32_t(quads.size()));
  // The colour table is always 256 four-byte entries: entries past quads are zero, while the count
  // field holds quads.size().
  for (size_t i = 0; i < 256; ++i) {
    if (i < quads.size()) {
      append(b, quads[i]);
    } else {
      u32(b, 0);
    }
  }
  sealLength(b);
  return b;
}

Orders rleSectionBits(uint8_t slot, std::span<const uint8_t> data, int32_t x, int32_t y,
                      size_t piece) {
  Orders out;
  // Each piece carries its byte offset into the data. 20,000 bytes in 8,000-byte pieces gives
  // offsets 0, 8,000 and 16,000 with 8,000, 8,000 and 4,000 bytes. Empty data gives no orders.
  for (size_t at = 0; at < data.size(); at += piece) {
    Bytes b{187, 0, 0};
    u32(b, uint32_t(at));
    u8(b, slot);
    u8(b, 1);
    u32(b, uint32_t(x));
    u32(b, uint32_t(y));
    append(b, data.subspan(at, std::min(piece, data.size() - at)));
    sealLength(b);
    out.push_back(b);
  }
  return out;
}

Bytes cursorMono(uint8_t slot, uint16_t hotX, uint16_t hotY, uint16_t width, uint16_t height,
                 std::span<const uint8_t> andMask, std::span<const uint8_t> xorMask) {
  Bytes b{114, slot};
  u16(b, hotX);
  u16(b, hotY);
  u16(b, width);
  u16(b, height);
  // Bytes per mask row is the AND mask size divided by the height, with a height of 0 counted as
  // 1.
  u16(b, uint32_t(andMask.size() / std::max<uint16_t>(height, 1)));
  u16(b, 0);
  append(b, andMask);
  append(b, xorMask);
  return b;
}

Bytes cursorColour(uint8_t slot, uint32_t hotX, uint32_t hotY, uint8_t maskRef, uint8_t colourRef) {
  Bytes b{174, slot};
  u32(b, hotX);
  u32(b, hotY);
  u8(b, maskRef);
  u8(b, colourRef);
  return b;
}

Bytes cursorSelect(uint8_t slot) {
  return Bytes{115, slot};
}

Bytes pointerAt(uint16_t x, uint16_t y) {
  Bytes b{113};
  u16(b, x);
  u16(b, y);
  return b;
}

Bytes screenBits(uint8_t code, Box inclusive) {
  Bytes b{code};
  box(b, inclusive);
  return b;
}

Bytes srcCopySmall(int16_t x, int16_t y, uint8_t sx, uint8_t sy, uint8_t w, uint8_t h,
                   uint8_t source) {
  Bytes b{158};
  u16(b, uint16_t(x));
  u16(b, uint16_t(y));
  b.insert(b.end(), {sx, sy, w, h, source});
  return b;
}

Bytes patBltSmall(int16_t x, int16_t y, uint8_t w, uint8_t h, uint8_t brush) {
  Bytes b{162};
  u16(b, uint16_t(x));
  u16(b, uint16_t(y));
  b.insert(b.end(), {w, h, brush});
  return b;
}

Bytes glyphFont(uint8_t slot, uint16_t cellWidth, uint16_t cellHeight, uint16_t count) {
  Bytes b{168, slot};
  u16(b, cellWidth);
  u16(b, cellHeight);
  u16(b, count);
  u8(b, 0);
  return b;
}

Bytes glyph(uint8_t slot, uint16_t handle, uint16_t width, int16_t advance,
            std::span<const uint8_t> bits) {
  Bytes b{169, slot};
  u16(b, handle);
  u16(b, width);
  u16(b, uint16_t(advance));
  append(b, bits);
  return b;
}

Bytes glyphText(uint8_t slot, int16_t x, int16_t y, Box clip, std::span<const uint8_t> handles) {
  Bytes b{171, slot};
  u16(b, uint16_t(x));
  u16(b, uint16_t(y));
  box(b, clip);
  u16(b, uint32_t(handles.size()));
  u16(b, 0);  // options
  u16(b, 1);  // transparent background
  u16(b, 0);  // break extra
  u16(b, 0);  // break count
  u16(b, 0);  // character extra
  u32(b, 0xFFFFFF);
  u32(b, 0);
  append(b, handles);
  return b;
}

Bytes planarRow(std::span<const uint8_t> row, int bytesPerPixel) {
  const size_t planes = size_t(bytesPerPixel);
  const size_t pixels = row.size() / planes;
  Bytes values;
  values.reserve(pixels * planes);
  // Interleaved bytes are regrouped by plane before run coding: with 3 bytes a pixel, a b c d e f
  // becomes a d b e c f.
  for (size_t k = 0; k < planes; ++k) {
    for (size_t i = 0; i < pixels; ++i)
      values.push_back(row[i * planes + k]);
  }
  return valueRuns(values, 1);
}

Bytes rle8(std::span<const uint8_t> rows, uint16_t width, uint16_t height) {
  Bytes out;
  // Rows are written from the last in the buffer to the first, as (count, value) pairs with runs
  // capped at 255. A row of 300 equal bytes v gives 255,v,45,v.
  for (size_t y = height; y-- > 0;) {
    const uint8_t* row = rows.data() + y * width;
    size_t x = 0;
    while (x < width) {
      size_t run = 1;
      while (x + run < width && run < 255 && row[x + run] == row[x])
        ++run;
      out.push_back(uint8_t(run));
      out.push_back(row[x]);
      x += run;
    }
    // Each row ends with 0,0, and the row written last ends with 0,1 instead, as in RLE8 bitmap
    // data.
    out.push_back(0);
    out.push_back(y == 0 ? 1 : 0);
  }
  return out;
}

}  // namespace zel::refagent::scene
