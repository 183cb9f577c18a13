// Frame-buffer orders as an agent sends them, for the tests: the declared
// frame buffer (172) and dictionary-coded rectangles (182).
#pragma once

#include <cstddef>
#include <cstdint>

#include "remoteview/tests/order_builder.h"

namespace zel::remoteview::testing {

// Order 172 for a frame buffer of width x height (negative: top-down) with
// `tableEntries` colours.
inline Bytes declareOrder(int32_t width, int32_t height, uint16_t bits, size_t tableEntries = 0) {
  Bytes b = Bytes{172}.u32(40).i32(width).i32(height).u16(1).u16(bits).u32(0).u32(0);
  b.i32(0).i32(0).u32(0).u32(0);
  for (size_t i = 0; i < tableEntries; ++i)
    b.u8(uint8_t(i)).u8(uint8_t(255 - i)).u8(uint8_t(i * 3)).u8(0);
  return b;
}

// Order 182: a new rectangle, or with `continued` the rest of the last one.
inline Bytes dictionaryOrder(int left, int top, int rowEnd, int rows, bool continued,
                             const Bytes& data) {
  return Bytes{182}
      .u16(uint32_t(13 + data.size()))
      .i16(left)
      .i16(top)
      .i16(rowEnd)
      .i16(rows)
      .u8(0)
      .u8(continued ? 0x80 : 0)
      .add(data);
}

}  // namespace zel::remoteview::testing
