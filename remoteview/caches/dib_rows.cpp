#include "remoteview/caches/dib_rows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zel::remoteview {
namespace {

// Expands run-length bytes into `count` bytes, calling put(k, value) for
// each; returns the input used, -1 when the input ends first. A run longer
// than what is left of the row is cut at the row's end.
template <typename Put>
int64_t expandRuns(std::span<const uint8_t> in, size_t count, Put put) {
  size_t pos = 0, done = 0;
  while (done < count) {
    if (pos >= in.size()) return -1;
    const uint8_t control = in[pos++];
    const size_t n = control & 0x7F;
    if (control & 0x80) {
      if (pos >= in.size()) return -1;
      const uint8_t value = in[pos++];
      const size_t take = std::min(n, count - done);
      for (size_t k = 0; k < take; ++k)
        put(done + k, value);
      done += take;
    } else {
      if (in.size() - pos < n) return -1;
      const size_t take = std::min(n, count - done);
      for (size_t k = 0; k < take; ++k)
        put(done + k, in[pos + k]);
      pos += n;
      done += take;
    }
  }
  return int64_t(pos);
}

}  // namespace

int convertDepth(int bitsPerPixel, bool green6) {
  switch (bitsPerPixel) {
    case 8:
    case 24:
    case 32:
      return bitsPerPixel;
    case 16:
      return green6 ? 16 : 15;
    default:
      return 0;
  }
}

int64_t decodePlanarRow(std::span<const uint8_t> in, int depth, size_t rowBytes, uint8_t* out) {
  if (depth == 15 || depth == 16) {
    const size_t pixels = rowBytes / 2;
    std::vector<uint8_t> components(pixels * 3);
    const int64_t used = expandRuns(in, pixels * 3, [&](size_t k, uint8_t v) {
      components[(k % pixels) * 3 + k / pixels] = v;
    });
    if (used >= 0 && out) {
      std::memset(out, 0, rowBytes);
      for (size_t i = 0; i < pixels; ++i) {
        const uint32_t blue = components[3 * i] & 0x1F;
        const uint32_t green = components[3 * i + 1] & (depth == 16 ? 0x3F : 0x1F);
        const uint32_t red = components[3 * i + 2] & 0x1F;
        const uint32_t v =
            depth == 16 ? (red << 11 | green << 5 | blue) : (red << 10 | green << 5 | blue);
        out[2 * i] = uint8_t(v);
        out[2 * i + 1] = uint8_t(v >> 8);
      }
    }
    return used;
  }
  const size_t planes = depth == 8 || depth == 24 || depth == 32 ? size_t(depth / 8) : 0;
  if (planes == 0) return -1;
  const size_t pixels = rowBytes / planes;
  if (out) std::memset(out, 0, rowBytes);
  return expandRuns(in, pixels * planes, [&](size_t k, uint8_t v) {
    if (out) out[(k % pixels) * planes + k / pixels] = v;
  });
}

}  // namespace zel::remoteview
