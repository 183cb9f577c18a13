// The messages of the tools that ride the view link on a channel of their
// own (chat 1, reboot 2): the console sends the byte 11, the u16 total
// length (header included), the channel and the payload; the agent's
// messages come with its routing byte 0xBD in place of the 11. Several
// messages may follow each other in one received buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace zel::shared {

inline constexpr uint8_t kToolFrameTag = 0x0B;
inline constexpr uint8_t kAgentRoutingTag = 0xBD;
inline constexpr size_t kToolHeaderSize = 4;
inline constexpr size_t kToolMessageLimit = 0xFFFF;

// A console message of `channel` around `payload` (at most 65,531 bytes;
// longer payloads are cut).
std::vector<uint8_t> toolMessage(uint8_t channel, std::span<const uint8_t> payload);

// What the walk of a received buffer left unread: bytes from the first
// message that was not whole, not of the channel or not tagged as a tool
// message (0 when every byte belonged to a message).
struct ToolWalk {
  size_t messages = 0;
  size_t droppedBytes = 0;
};

// Calls `visit` with the payload (bytes from offset 4) of each message of
// `channel` in `buffer`, in order, while visit returns true. A message needs
// at least `minimumLength` bytes (header included), a length field within
// the buffer, a tool tag and the channel; the walk stops at the first that
// has not, and everything from there on is dropped. Nothing outside the
// buffer is read.
ToolWalk walkToolMessages(std::span<const uint8_t> buffer, uint8_t channel, size_t minimumLength,
                          const std::function<bool(std::span<const uint8_t> payload)>& visit);

}  // namespace zel::shared
