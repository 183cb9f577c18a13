/*
 * Parses the sub-path records of a path order into steps (moves, lines, Bezier curves and closes),
 * subtracting the pass's shift from every point. readSubPaths walks up to count records, each an
 * 8-byte header of flags and point count followed by its points. A single PointReader offset
 * advances across all the records. A record cut short by the bytes is dropped whole and reading
 * stops, leaving bytesRead at the end of the last complete record.
 */
#include "remoteview/draw/path_records.h"

#include "remoteview/stream/order_bytes.h"

namespace zel::remoteview {
namespace {

using Kind = PathStep::Kind;

class PointReader {
 public:
  PointReader(const OrderBytes& bytes, size_t at, gdi::Point shift)
      : bytes_(bytes), at_(at), shift_(shift) {}
  bool has(size_t n) const { return bytes_.has(at_, 4 * n); }
  gdi::Point peek() const {
    return gdi::Point{bytes_.i16(at_) - shift_.x, bytes_.i16(at_ + 2) - shift_.y};
  }
  gdi::Point next() {
    const gdi::Point p = peek();
    at_ += 4;
    return p;
  }
  size_t at() const { return at_; }
  void skip(size_t bytes) { at_ += bytes; }

 private:
  const OrderBytes& bytes_;
  size_t at_;
  gdi::Point shift_;
};

// One curve of the next three points; false when the bytes end first.
bool readCurve(PointReader& in, std::vector<PathStep>& out) {
  if (!in.has(3)) return false;
  PathStep step{Kind::Bezier, {}};
  for (gdi::Point& p : step.points)
    p = in.next();
  out.push_back(step);
  return true;
}

// Reads one record's points into steps; false when the bytes end inside it.
// Every round of the loops takes at least one point from the bytes.
bool readRecord(PointReader& in, uint32_t flags, uint32_t c, bool first,
                std::vector<PathStep>& out) {
  // The first record always begins a figure, so its first point becomes a move even without the
  // begin flag.
  const bool begins = first || (flags & kSubPathBegin) != 0;
  const bool bezier = (flags & kSubPathBezier) != 0;
  gdi::Point start{};
  uint64_t k = 0;
  if (c > 0) {
    if (!in.has(1)) return false;
    start = in.peek();
    if (begins) {
      out.push_back(PathStep{Kind::Move, {in.next()}});
      k = 1;
    }
  }
  while (k < c) {
    if (bezier) {
      if (!readCurve(in, out)) return false;
      k += 3;
    } else {
      if (!in.has(1)) return false;
      out.push_back(PathStep{Kind::Line, {in.next()}});
      k += 1;
    }
  }
  // Closing needs both the end and the close flag. A Bezier record reads one more curve; a line
  // record that did not begin a figure draws back to its own first point before the close.
  if ((flags & (kSubPathEnd | kSubPathClose)) == (kSubPathEnd | kSubPathClose)) {
    if (bezier) {
      if (!readCurve(in, out)) return false;
    } else if (!begins && c > 0) {
      out.push_back(PathStep{Kind::Line, {start}});
    }
    out.push_back(PathStep{Kind::Close, {}});
  }
  return true;
}

}  // namespace

SubPaths readSubPaths(std::span<const uint8_t> records, uint32_t count, gdi::Point shift) {
  const OrderBytes bytes(records);
  PointReader in(bytes, 0, shift);
  SubPaths result;
  for (uint32_t i = 0; i < count && bytes.has(in.at(), 8); ++i) {
    const uint32_t flags = bytes.u32(in.at());
    const uint32_t c = bytes.u32(in.at() + 4);
    in.skip(8);
    const size_t kept = result.steps.size();
    if (!readRecord(in, flags, c, i == 0, result.steps)) {
      result.steps.resize(kept);
      break;
    }
    result.bytesRead = in.at();
  }
  return result;
}

}  // namespace zel::remoteview
