#include "ftbrowser/connection/receive_walk.h"

namespace zel::ftbrowser {

WalkResult walkReceived(std::span<const uint8_t> body,
                        const std::function<void(std::span<const uint8_t> message)>& deliver) {
  WalkResult result;
  size_t at = 0;
  while (at < body.size()) {
    const size_t left = body.size() - at;
    if (left < kFrameHeaderSize) break;
    const size_t length = body[at + 1] | (static_cast<size_t>(body[at + 2]) << 8);
    if (length < kFrameHeaderSize || length > left) break;
    deliver(body.subspan(at + kFrameHeaderSize, length - kFrameHeaderSize));
    ++result.messages;
    at += length;
  }
  result.discardedBytes = body.size() - at;
  return result;
}

}  // namespace zel::ftbrowser
