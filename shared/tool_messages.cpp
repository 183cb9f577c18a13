#include "shared/tool_messages.h"

#include <algorithm>

#include "shared/byte_order.h"

namespace zel::shared {

std::vector<uint8_t> toolMessage(uint8_t channel, std::span<const uint8_t> payload) {
  const size_t take = std::min(payload.size(), kToolMessageLimit - kToolHeaderSize);
  std::vector<uint8_t> message(kToolHeaderSize + take);
  message[0] = kToolFrameTag;
  storeU16(message.data() + 1, static_cast<uint16_t>(message.size()));
  message[3] = channel;
  std::copy_n(payload.begin(), take, message.begin() + kToolHeaderSize);
  return message;
}

ToolWalk walkToolMessages(std::span<const uint8_t> buffer, uint8_t channel, size_t minimumLength,
                          const std::function<bool(std::span<const uint8_t> payload)>& visit) {
  ToolWalk walk;
  const size_t minimum = std::max(minimumLength, kToolHeaderSize);
  size_t at = 0;
  while (buffer.size() - at >= minimum) {
    const uint8_t* message = buffer.data() + at;
    const size_t length = loadU16(message + 1);
    const bool tagged = message[0] == kToolFrameTag || message[0] == kAgentRoutingTag;
    if (!tagged || message[3] != channel || length < minimum || length > buffer.size() - at) {
      break;
    }
    ++walk.messages;
    at += length;
    if (!visit(buffer.subspan(at - length + kToolHeaderSize, length - kToolHeaderSize))) {
      return walk;
    }
  }
  walk.droppedBytes = buffer.size() - at;
  return walk;
}

}  // namespace zel::shared
