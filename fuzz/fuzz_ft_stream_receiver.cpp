// Feeds a download's stream receiver with arbitrary messages: the first byte
// chooses the flags in force (plain, packed, packed text), the rest is cut
// into messages by their length fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ftengine/engine/data_stream_receiver.h"
#include "ftengine/wire/ft_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zel::ftengine;
  if (size == 0) return 0;
  const std::uint32_t flags = data[0] & (FTF_COMPRESS | FTF_TEXT);
  std::uint64_t written = 0;
  DataStreamReceiver receiver(flags, 32768, [&written](std::span<const std::uint8_t> bytes) {
    written += bytes.size();
    return written < (64u << 20) ? FT_OK : 112;  // a full disk stops a runaway stream
  });
  std::span<const std::uint8_t> rest(data + 1, size - 1);
  while (true) {
    std::span<const std::uint8_t> m = cutMessage(rest);
    if (m.empty()) break;
    DataStreamReceiver::State state = receiver.take(m);
    if (state == DataStreamReceiver::State::Failed && receiver.status() == FT_OK) std::abort();
    rest = rest.subspan(m.size());
  }
  return 0;
}
