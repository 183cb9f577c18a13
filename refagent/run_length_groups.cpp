#include "refagent/run_length_groups.h"

namespace zel::refagent {

void appendRunLengthGroups(std::span<const uint8_t> values, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < values.size()) {
    size_t run = 1;
    while (i + run < values.size() && run < 127 && values[i + run] == values[i])
      ++run;
    if (run >= 3) {
      out.push_back(uint8_t(0x80 | run));
      out.push_back(values[i]);
      i += run;
      continue;
    }
    // A literal stretch up to the next run of three.
    size_t n = 0;
    while (i + n < values.size() && n < 127) {
      if (i + n + 2 < values.size() && values[i + n] == values[i + n + 1] &&
          values[i + n] == values[i + n + 2]) {
        break;
      }
      ++n;
    }
    out.push_back(uint8_t(n));
    out.insert(out.end(), values.begin() + long(i), values.begin() + long(i + n));
    i += n;
  }
}

}  // namespace zel::refagent
