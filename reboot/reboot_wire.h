// The reboot request on channel 2 and the agent's answers to it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zel::reboot {

inline constexpr uint8_t kRebootChannel = 2;
inline constexpr size_t kAnswerMinimum = 5;
// The longest prompt the request carries (bytes, without its NUL).
inline constexpr size_t kPromptLimit = 255;

// The request: the tool header, a 0, the time-out in seconds (u32) and the
// prompt for the remote user in the agent's code page, NUL-terminated.
// Prompts longer than kPromptLimit bytes are cut.
std::vector<uint8_t> rebootRequest(uint32_t timeoutSeconds, std::string_view promptBytes);

enum class RebootAnswer : uint8_t {
  kRebooting = 0,  // the machine restarts now; the session ends
  kCancelled = 1,  // the remote user refused
  kAccepted = 2,   // the restart follows after the time-out
};

struct RebootReceipt {
  // Each message's result byte, in order; an unknown value ends the list.
  std::vector<uint8_t> results;
  size_t droppedBytes = 0;
};

// The answers of one received buffer.
RebootReceipt readRebootAnswers(std::span<const uint8_t> buffer);

}  // namespace zel::reboot
