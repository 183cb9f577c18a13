#include "reboot/reboot_wire.h"

#include "shared/byte_order.h"
#include "shared/tool_messages.h"

namespace zel::reboot {

std::vector<uint8_t> rebootRequest(uint32_t timeoutSeconds, std::string_view promptBytes) {
  const std::string_view prompt = promptBytes.substr(0, kPromptLimit);
  std::vector<uint8_t> payload(1 + 4 + prompt.size() + 1, 0);
  shared::storeU32(payload.data() + 1, timeoutSeconds);
  std::copy(prompt.begin(), prompt.end(), payload.begin() + 5);
  return shared::toolMessage(kRebootChannel, payload);
}

RebootReceipt readRebootAnswers(std::span<const uint8_t> buffer) {
  RebootReceipt receipt;
  const shared::ToolWalk walk = shared::walkToolMessages(
      buffer, kRebootChannel, kAnswerMinimum, [&](std::span<const uint8_t> payload) {
        receipt.results.push_back(payload[0]);
        return payload[0] <= static_cast<uint8_t>(RebootAnswer::kAccepted);
      });
  receipt.droppedBytes = walk.droppedBytes;
  return receipt;
}

}  // namespace zel::reboot
