#include "refagent/run_length_groups.h"

#include <cstring>

namespace zel::refagent {
namespace {

uint32_t valueAt(std::span<const uint8_t> b, size_t at, size_t size) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, size);
  return v;
}

void putValue(std::vector<uint8_t>& b, uint32_t v, size_t size) {
  for (size_t k = 0; k < size; ++k)
    b.push_back(uint8_t(v >> (8 * k)));
}

}  // namespace

std::vector<uint8_t> valueRuns(std::span<const uint8_t> values, size_t size) {
  const uint32_t repeat = uint32_t(1) << (8 * size - 1);
  const size_t maxCount = size == 1 ? 0x7F : size == 2 ? 0x7FFF : 0x7FFFFFFF;
  const size_t count = values.size() / size;
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < count) {
    const uint32_t v = valueAt(values, i * size, size);
    size_t run = 1;
    while (i + run < count && run < maxCount && valueAt(values, (i + run) * size, size) == v)
      ++run;
    if (run >= 3) {
      putValue(out, uint32_t(repeat | run), size);
      putValue(out, v, size);
      i += run;
      continue;
    }
    // A literal stretch up to the next run of three.
    size_t n = 0;
    while (i + n < count && n < maxCount) {
      const size_t k = i + n;
      if (k + 2 < count &&
          valueAt(values, k * size, size) == valueAt(values, (k + 1) * size, size) &&
          valueAt(values, k * size, size) == valueAt(values, (k + 2) * size, size))
        break;
      ++n;
    }
    putValue(out, uint32_t(n), size);
    out.insert(out.end(), values.begin() + long(i * size), values.begin() + long((i + n) * size));
    i += n;
  }
  return out;
}

void appendRunLengthGroups(std::span<const uint8_t> values, std::vector<uint8_t>& out) {
  const std::vector<uint8_t> runs = valueRuns(values, 1);
  out.insert(out.end(), runs.begin(), runs.end());
}

}  // namespace zel::refagent
