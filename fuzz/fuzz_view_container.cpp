// Runs the container decoder alone over a sequence of containers that share
// the dictionary: each is a u8 of flags (bit 0: reset; bit 1, once per
// input: first take a dictionary filled up to its wrap, so that the tokens
// meet overwritten entries), a u16 length and its data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "remoteview/stream/container_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using zel::remoteview::ContainerDecoder;

// A decoder filled up to its wrap: entries added until the next one is 1
// again, each built on an earlier entry, so that chains of many lengths
// exist when old entries are overwritten. Built once; inputs start from a
// copy of it.
const ContainerDecoder& wrappedDecoder() {
  static const ContainerDecoder wrapped = [] {
    ContainerDecoder decoder;
    std::vector<uint8_t> tokens;
    for (uint32_t next = decoder.nextEntry(); next < ContainerDecoder::kEntries; ++next) {
      const uint32_t prefix = next < 3 ? 0 : ((next * 2654435761u) >> 8) % next;
      tokens.push_back(uint8_t(prefix));
      tokens.push_back(uint8_t(prefix >> 8));
      tokens.push_back(uint8_t(next));
    }
    std::vector<uint8_t> big(size_t(8) << 20);
    size_t produced = 0;
    decoder.decode(tokens, big, &produced);
    return decoder;
  }();
  return wrapped;
}

// A decoder with no entries yet and its storage in place: copied over the
// working decoder instead of reset(), which gives the storage back and has
// the next decoding allocate and clear it again.
const ContainerDecoder& emptyDecoder() {
  static const ContainerDecoder empty = [] {
    ContainerDecoder decoder;
    size_t produced = 0;
    decoder.decode({}, {}, &produced);
    return decoder;
  }();
  return empty;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One decoder and output buffer for the process; each input starts from
  // an empty dictionary.
  static ContainerDecoder decoder;
  static std::vector<uint8_t> out(ContainerDecoder::kMaxOutput);
  decoder = emptyDecoder();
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
      // The filled dictionary takes the place of what came before, as a
      // long enough run of tokens would.
      decoder = wrappedDecoder();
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
