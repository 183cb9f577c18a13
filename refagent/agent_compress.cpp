#include "refagent/agent_compress.h"

#include <algorithm>

namespace zel::refagent {

namespace {

constexpr size_t kLiteralMax = 128;
constexpr size_t kByteFillMin = 3;
constexpr size_t kByteFillMax = 66;
constexpr size_t kPairFillMin = 2;
constexpr size_t kPairFillMax = 65;

size_t byteRun(std::span<const uint8_t> in, size_t at) {
  size_t n = 1;
  while (at + n < in.size() && n < kByteFillMax && in[at + n] == in[at])
    ++n;
  return n;
}

size_t pairRun(std::span<const uint8_t> in, size_t at) {
  if (at + 1 >= in.size()) return 0;
  size_t n = 1;
  while (at + 2 * n + 1 < in.size() && n < kPairFillMax && in[at + 2 * n] == in[at] &&
         in[at + 2 * n + 1] == in[at + 1]) {
    ++n;
  }
  return n;
}

}  // namespace

std::vector<uint8_t> compressRuns(std::span<const uint8_t> input) {
  std::vector<uint8_t> out;
  out.reserve(input.size() + input.size() / kLiteralMax + 1);
  size_t literalStart = 0;
  size_t at = 0;
  auto flushLiteral = [&](size_t end) {
    while (literalStart < end) {
      size_t count = std::min(kLiteralMax, end - literalStart);
      out.push_back(static_cast<uint8_t>(count - 1));
      out.insert(out.end(), input.begin() + static_cast<ptrdiff_t>(literalStart),
                 input.begin() + static_cast<ptrdiff_t>(literalStart + count));
      literalStart += count;
    }
  };
  while (at < input.size()) {
    size_t bytes = byteRun(input, at);
    size_t pairs = pairRun(input, at);
    if (bytes >= kByteFillMin && bytes >= 2 * pairs) {
      flushLiteral(at);
      out.push_back(static_cast<uint8_t>(0x80 + (bytes - kByteFillMin)));
      out.push_back(input[at]);
      at += bytes;
      literalStart = at;
    } else if (pairs >= kPairFillMin) {
      flushLiteral(at);
      out.push_back(static_cast<uint8_t>(0xC0 + (pairs - kPairFillMin)));
      out.push_back(input[at]);
      out.push_back(input[at + 1]);
      at += 2 * pairs;
      literalStart = at;
    } else {
      ++at;
    }
  }
  flushLiteral(at);
  return out;
}

}  // namespace zel::refagent
