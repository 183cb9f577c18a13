// The agent's encoder of compressed containers (order 191): an LZ78 coder
// whose dictionary lives from one container to the next, as the console's
// does. A container starts a fresh dictionary (reset flag 1) the first time
// and whenever its tokens could run the entry numbers past 65,535, so the
// two sides never disagree about reused entries.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "refagent/scene/field_writer.h"

namespace zel::refagent::scene {

class ContainerEncoder {
 public:
  // At most three bytes per input byte come out, and the order's length is
  // a u16: inputs stay below a third of it.
  static constexpr size_t kMaxInput = 16384;
  static constexpr uint32_t kEntries = 65536;
  static constexpr uint16_t kMaxString = 2048;

  // One order 191 holding `orders` (at most kMaxInput bytes).
  std::vector<uint8_t> encode(std::span<const uint8_t> orders);
  // The next container starts a fresh dictionary.
  void forget() { fresh_ = true; }

  // The tokens of `data` alone, with the dictionary as it stands (for the
  // frame buffer's dictionary-coded rectangles, whose dictionary is never
  // started afresh). `fits` tells whether the entries `data` may add still
  // fit without running past the last entry number.
  bool fits(size_t data) const { return next_ + data < kEntries; }
  Bytes tokens(std::span<const uint8_t> data);

 private:
  void start();
  std::unordered_map<uint32_t, uint16_t> codes_;  // (prefix << 8 | byte) -> entry
  std::vector<uint16_t> length_;                  // string length of each entry
  uint32_t next_ = 1;
  bool fresh_ = true;
};

}  // namespace zel::refagent::scene
