#include "gdi/mono_rows.h"

#include "gdi/row_buffer.h"

namespace zel::gdi {
namespace {

// The 8 pixels of a row whose first is pixel `x` (any x, also not a multiple
// of 8), packed with the first pixel in bit 7; pixels outside 0..width-1 read
// as 0.
uint32_t bitsAt(const uint8_t* row, int64_t x, int64_t rowBytes) {
  const int64_t byte = x >= 0 ? x >> 3 : -((-x + 7) >> 3);
  const int shift = int(x - byte * 8);
  const uint32_t hi = byte >= 0 && byte < rowBytes ? row[byte] : 0;
  if (shift == 0) return hi;
  const uint32_t lo = byte + 1 >= 0 && byte + 1 < rowBytes ? row[byte + 1] : 0;
  return ((hi << shift) | (lo >> (8 - shift))) & 0xFF;
}

// Source copy (0xCC) and source OR (0xEE) between two surfaces, the
// transfers glyph gathering makes by the thousand: each destination byte is
// made straight from the source bits, without row buffers or a kernel.
void copyOrRows(Surface& d, const Rect& r, const Surface& s, int64_t dx, int64_t dy, bool paint) {
  const int64_t firstByte = r.left >> 3, lastByte = (r.right - 1) >> 3;
  const uint32_t headMask = 0xFFu >> (r.left & 7);
  const uint32_t tailMask = (0xFF00u >> ((r.right - 1) % 8 + 1)) & 0xFF;
  const int64_t srcBytes = int64_t(s.stride());
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* row = d.row(y);
    const uint8_t* srow = s.row(int32_t(y - dy));
    for (int64_t k = firstByte; k <= lastByte; ++k) {
      uint32_t mask = 0xFF;
      if (k == firstByte) mask &= headMask;
      if (k == lastByte) mask &= tailMask;
      const uint32_t bits = bitsAt(srow, k * 8 - dx, srcBytes) & mask;
      row[k] = uint8_t(paint ? row[k] | bits : (row[k] & ~mask) | bits);
    }
  }
}

}  // namespace

void monoTransfer(Surface& d, const Rect& r, const Surface* s, int64_t dx, int64_t dy,
                  uint8_t index, const RealizedBrush* brush) {
  if (s && s != &d && (index == 0xCC || index == 0xEE)) {
    copyOrRows(d, r, *s, dx, dy, index == 0xEE);
    return;
  }
  const bool usesPattern = brush && ropUsesPattern(index);
  const bool solid = !usesPattern || brush->solid();
  const RopRow kernel = ropKernel(index, solid);
  const uint32_t solidWord = usesPattern && solid && (brush->solidValue() & 1) ? ~0u : 0u;
  // Destination bytes covering the row, and the masks of their first and
  // last bytes.
  const int64_t firstByte = r.left >> 3, lastByte = (r.right - 1) >> 3;
  const size_t bytes = size_t(lastByte - firstByte + 1);
  const uint32_t headMask = 0xFFu >> (r.left & 7);
  const uint32_t tailMask = (0xFF00u >> ((r.right - 1) % 8 + 1)) & 0xFF;
  const int64_t pixelsFrom = firstByte * 8;  // the pixel of bit 7 of the first byte
  const int32_t n = int32_t(r.width());
  RowBuffer<uint32_t> dw(bytes), sw(bytes), pw(bytes), mw(bytes), res(bytes);
  RowBuffer<uint32_t> pattern(usesPattern && !solid ? size_t(n) : 0);
  RowBuffer<uint8_t> draws(usesPattern && brush->masked() ? size_t(n) : 0);
  const int64_t srcBytes = s ? int64_t(s->stride()) : 0;
  const bool upward = s == &d && dy > 0;
  for (int32_t i = 0; i < int32_t(r.height()); ++i) {
    const int32_t y = upward ? r.bottom - 1 - i : r.top + i;
    uint8_t* row = d.row(y) + firstByte;
    for (size_t k = 0; k < bytes; ++k) {
      dw[k] = row[k];
      mw[k] = ~0u;
    }
    mw[0] &= headMask;
    mw[bytes - 1] &= tailMask;
    if (s) {
      const uint8_t* srow = s->row(int32_t(y - dy));
      // The whole source row is read before any byte is written, so
      // overlap within one row of one surface is harmless.
      for (size_t k = 0; k < bytes; ++k)
        sw[k] = bitsAt(srow, pixelsFrom + int64_t(k) * 8 - dx, srcBytes);
    }
    if (usesPattern && !solid) {
      brush->row(y, r.left, n, pattern.data(), brush->masked() ? draws.data() : nullptr);
      for (size_t k = 0; k < bytes; ++k)
        pw[k] = 0;
      for (int32_t k = 0; k < n; ++k) {
        const int64_t bit = r.left + k - pixelsFrom;
        const uint32_t b = 0x80u >> (bit & 7);
        if (pattern[size_t(k)] & 1) pw[size_t(bit >> 3)] |= b;
        if (brush->masked() && !draws[size_t(k)]) mw[size_t(bit >> 3)] &= ~b;
      }
    }
    for (size_t k = 0; k < bytes; ++k)
      res[k] = dw[k];
    kernel(res.data(), s ? sw.data() : nullptr, pw.data(), solidWord, bytes);
    for (size_t k = 0; k < bytes; ++k)
      row[k] = uint8_t((dw[k] & ~mw[k]) | (res[k] & mw[k]));
  }
}

}  // namespace zel::gdi
