// The sub-path records of path orders (184, 185, 194) read into the steps
// that build the path: each record is u32 flags, u32 point count c and c
// points (i16 x, i16 y). Flag 0x01 begins a figure (the first record always
// does) at the record's first point; the other points are lines, or with
// flag 0x10 Bézier curves of three points each. Flags 0x02 and 0x08 together
// close the figure: with flag 0x10 by a curve through three more points that
// follow the c points, else by a line back to the record's first point. The
// next record follows the last point read.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "gdi/geometry.h"

namespace zel::remoteview {

struct PathStep {
  enum class Kind : uint8_t { Move, Line, Bezier, Close };
  Kind kind = Kind::Move;
  // Move and Line use the first point; Bezier all three.
  std::array<gdi::Point, 3> points{};
};

inline constexpr uint32_t kSubPathBegin = 0x01;
inline constexpr uint32_t kSubPathEnd = 0x02;
inline constexpr uint32_t kSubPathClose = 0x08;
inline constexpr uint32_t kSubPathBezier = 0x10;

struct SubPaths {
  std::vector<PathStep> steps;
  // Bytes of `records` the records took.
  size_t bytesRead = 0;
};

// Reads up to `count` records. Reading stops at a record that the bytes do
// not hold whole; the steps of the complete records are kept. Points are
// reduced by `shift`.
SubPaths readSubPaths(std::span<const uint8_t> records, uint32_t count, gdi::Point shift);

}  // namespace zel::remoteview
