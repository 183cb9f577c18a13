// When the viewer tries again after a session was lost: the wait before each
// attempt grows (2, 4, 8, 16, then 30 seconds) and it gives up after
// kReconnectAttempts; an agent that accepted a reboot is waited for at a
// steady pace for longer, since it is away for as long as it takes to
// restart.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zel::viewer {

inline constexpr int32_t kReconnectAttempts = 12;
inline constexpr int32_t kRestartAttempts = 60;

// Seconds to wait before attempt `attempt` (counted from 1).
int32_t reconnectDelaySeconds(int32_t attempt, bool restarting);
// Whether attempt `attempt` (from 1) is still made.
bool reconnectAttemptAllowed(int32_t attempt, bool restarting);

// Whether the session's messages say the agent accepted a reboot (it is
// rebooting, or will be once its time-out has passed).
bool rebootAccepted(std::span<const std::string> messages);

}  // namespace zel::viewer
