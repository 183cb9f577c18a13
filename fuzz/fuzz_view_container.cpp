// Runs the container decoder alone over a sequence of containers that share
// the dictionary: each is a u8 reset flag, a u16 length and its data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "remoteview/stream/container_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zel::remoteview::ContainerDecoder;
  ContainerDecoder decoder;
  std::vector<uint8_t> out(ContainerDecoder::kMaxOutput);
  std::span<const uint8_t> rest(data, size);
  while (rest.size() >= 3) {
    const bool reset = rest[0] & 1;
    const size_t length = rest[1] | (size_t(rest[2]) << 8);
    rest = rest.subspan(3);
    const size_t n = length < rest.size() ? length : rest.size();
    if (reset) decoder.reset();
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
