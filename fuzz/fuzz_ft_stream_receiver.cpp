// Feeds a download's stream receiver with arbitrary messages: the first byte
// chooses the flags in force (plain, packed, packed text) and, with its top
// bit, an announced size in the next three bytes; the rest is cut into
// messages by their length fields. A binary stream held to a size never
// completes with another number of bytes, nor writes past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "ftengine/engine/data_stream_receiver.h"
#include "ftengine/wire/ft_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zel::ftengine;
  if (size == 0) return 0;
  const std::uint32_t flags = data[0] & (FTF_COMPRESS | FTF_TEXT);
  std::span<const std::uint8_t> rest(data + 1, size - 1);
  std::optional<std::uint64_t> announced;
  if ((data[0] & 0x80) != 0) {
    if (rest.size() < 3) return 0;
    announced = rest[0] | (rest[1] << 8) | (rest[2] << 16);
    rest = rest.subspan(3);
  }
  const bool binary = (flags & FTF_COMPRESS) == 0 || (flags & FTF_TEXT) == 0;
  std::uint64_t written = 0;
  DataStreamReceiver receiver(
      flags, 32768,
      [&written](std::span<const std::uint8_t> bytes) {
        written += bytes.size();
        return written < (64u << 20) ? FT_OK : 112;  // a full disk stops a runaway stream
      },
      announced);
  while (true) {
    std::span<const std::uint8_t> m = cutMessage(rest);
    if (m.empty()) break;
    DataStreamReceiver::State state = receiver.take(m);
    if (state == DataStreamReceiver::State::Failed && receiver.status() == FT_OK) std::abort();
    if (announced && binary && written > *announced) std::abort();
    if (announced && binary && state == DataStreamReceiver::State::Complete &&
        written != *announced) {
      std::abort();
    }
    rest = rest.subspan(m.size());
  }
  return 0;
}
