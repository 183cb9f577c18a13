// The console's side of the exchanges that ask the agent's user for
// permission: starting the prompt, polling its status and cancelling it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel::shared {

namespace permission_status {
inline constexpr int32_t kWaiting = 0;
inline constexpr int32_t kEndedWithoutAnswer = 2;
inline constexpr int32_t kStillWaiting = 32;
inline constexpr int32_t kGranted = 33;
inline constexpr int32_t kDenied = 34;
inline constexpr int32_t kTimedOut = 35;  // at the agent
inline constexpr int32_t kCancelled = 36;
inline constexpr int32_t kGrantedForAll = 37;
// The console's own time-out (not an agent status).
inline constexpr int32_t kConsoleTimedOut = -4;
// The dialog was closed without an answer.
inline constexpr int32_t kClosed = -1;
// The agent answered none of the status requests of a poll: it has gone
// (not an agent status).
inline constexpr int32_t kAgentGone = -5;
}  // namespace permission_status

// Statuses that mean the agent's user has not answered yet.
inline constexpr bool isPermissionPending(int32_t status) {
  return status == permission_status::kWaiting || status == permission_status::kStillWaiting;
}

inline constexpr char kPermissionProgram[] = "BRALLOW.EXE";
// The console's network user name is cut to this many characters.
inline constexpr size_t kPermissionUserNameLimit = 60;

// The argument text of the prompt: "\"user\" \"action\" seconds".
std::string permissionArguments(std::string_view userName, std::string_view action,
                                int32_t timeoutSeconds);

// The prompt start request; `tick` is the console's millisecond tick count
// (its low 16 bits go on the wire).
std::vector<uint8_t> encodePermissionStart(std::string_view arguments, uint32_t tick);
std::vector<uint8_t> encodePermissionStatus();
std::vector<uint8_t> encodePermissionCancel();

// The status of a status reply; nothing for a reply too short to hold one.
std::optional<int32_t> decodePermissionStatus(std::span<const uint8_t> reply);

}  // namespace zel::shared
