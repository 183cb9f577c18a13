// The browser's walk over a received body of the file-transfer channel: every
// message it hands on lies inside the body, the messages and the discarded
// tail add up to the body, and the walk always ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ftbrowser/connection/receive_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> body(data, size);
  std::size_t covered = 0;
  const zel::ftbrowser::WalkResult result =
      zel::ftbrowser::walkReceived(body, [&](std::span<const std::uint8_t> message) {
        if (message.data() < body.data() + zel::ftbrowser::kFrameHeaderSize ||
            message.data() + message.size() > body.data() + body.size()) {
          std::abort();
        }
        covered += message.size() + zel::ftbrowser::kFrameHeaderSize;
      });
  if (covered + result.discardedBytes != size) std::abort();
  return 0;
}
