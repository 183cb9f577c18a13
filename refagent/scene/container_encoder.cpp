#include "refagent/scene/container_encoder.h"

namespace zel::refagent::scene {

void ContainerEncoder::start() {
  fresh_ = false;
  codes_.clear();
  length_.assign(kEntries, 0);
  next_ = 1;
}

std::vector<uint8_t> ContainerEncoder::encode(std::span<const uint8_t> orders) {
  // Every token adds at most one entry; start afresh when they might not fit.
  const bool reset = fresh_ || !fits(orders.size());
  if (reset) start();
  std::vector<uint8_t> out{191, 0, 0, uint8_t(reset ? 1 : 0)};
  append(out, tokens(orders));
  sealLength(out);
  return out;
}

Bytes ContainerEncoder::tokens(std::span<const uint8_t> orders) {
  if (length_.empty()) start();
  Bytes out;
  auto token = [&out](uint32_t entry) {
    out.push_back(uint8_t(entry));
    out.push_back(uint8_t(entry >> 8));
  };
  uint32_t current = 0;
  size_t i = 0;
  while (i < orders.size()) {
    const uint8_t b = orders[i];
    if (length_[current] < kMaxString) {
      const auto found = codes_.find((current << 8) | b);
      if (found != codes_.end()) {
        current = found->second;
        ++i;
        continue;
      }
      token(current);
      out.push_back(b);
      codes_.emplace((current << 8) | b, uint16_t(next_));
      length_[next_] = uint16_t(length_[current] + 1);
      ++next_;
      ++i;
    } else {
      token(current);  // a string of the longest length carries no byte
    }
    current = 0;
  }
  if (current != 0) token(current);  // the data ends inside a string
  return out;
}

}  // namespace zel::refagent::scene
