// Runs the container decoder alone over a sequence of containers that share
// the dictionary: each is a u8 of flags (bit 0: reset; bit 1: first fill the
// dictionary up to its wrap, so that the tokens meet overwritten entries), a
// u16 length and its data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "remoteview/stream/container_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Adds entries until the next one is 1 again, each built on an earlier
// entry, so that chains of many lengths exist when old entries are
// overwritten.
void fillToWrap(zel::remoteview::ContainerDecoder& decoder) {
  using zel::remoteview::ContainerDecoder;
  std::vector<uint8_t> tokens;
  for (uint32_t next = decoder.nextEntry(); next < ContainerDecoder::kEntries; ++next) {
    const uint32_t prefix = next < 3 ? 0 : ((next * 2654435761u) >> 8) % next;
    tokens.push_back(uint8_t(prefix));
    tokens.push_back(uint8_t(prefix >> 8));
    tokens.push_back(uint8_t(next));
  }
  static std::vector<uint8_t> big(size_t(8) << 20);
  size_t produced = 0;
  decoder.decode(tokens, big, &produced);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zel::remoteview::ContainerDecoder;
  ContainerDecoder decoder;
  std::vector<uint8_t> out(ContainerDecoder::kMaxOutput);
  std::span<const uint8_t> rest(data, size);
  bool filled = false;
  while (rest.size() >= 3) {
    const bool reset = rest[0] & 1;
    const bool fill = (rest[0] & 2) && !filled;
    const size_t length = rest[1] | (size_t(rest[2]) << 8);
    rest = rest.subspan(3);
    const size_t n = length < rest.size() ? length : rest.size();
    if (reset) decoder.reset();
    if (fill) {
      fillToWrap(decoder);
      filled = true;
    }
    size_t produced = 0;
    decoder.decode(rest.first(n), out, &produced);
    if (produced > out.size() || decoder.nextEntry() == 0 ||
        decoder.nextEntry() >= ContainerDecoder::kEntries) {
      std::abort();
    }
    rest = rest.subspan(n);
  }
  return 0;
}
