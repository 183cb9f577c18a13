// The row data of orders 166, 167 and 208: plain rows, or planar run-length
// rows converted to the slot's depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zel::remoteview {

// How planar rows are packed for a slot of `bitsPerPixel` (0 when its rows
// cannot be converted): 8, 24 and 32 bits take one plane per pixel byte;
// 15 and 16 bits take three planes of 5- or 6-bit components.
int convertDepth(int bitsPerPixel, bool green6);

// Decodes one planar run-length row of `rowBytes` bytes at depth `depth`
// from `in` into `out` (rowBytes bytes; null to only measure). Returns the
// input bytes used, or -1 when the input ends before the row is complete or
// the depth cannot be converted.
int64_t decodePlanarRow(std::span<const uint8_t> in, int depth, size_t rowBytes, uint8_t* out);

}  // namespace zel::remoteview
