// The walk over one received body of the file-transfer channel: frames of a
// routing byte, a u16 frame length (header included) and the channel,
// each followed by one file-transfer message. Every step is bounded by the
// bytes received: a frame length below the header or beyond what is left
// ends the walk, and the rest of the body is discarded as malformed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace zel::ftbrowser {

inline constexpr size_t kFrameHeaderSize = 4;

struct WalkResult {
  size_t messages = 0;        // handed on
  size_t discardedBytes = 0;  // after a malformed frame (0 when the body was whole)
};

// Hands each message (the frame without its header) to `deliver`, in order.
WalkResult walkReceived(std::span<const uint8_t> body,
                        const std::function<void(std::span<const uint8_t> message)>& deliver);

}  // namespace zel::ftbrowser
