// The bodies the proxy itself sends on the view link: the one-byte control
// messages, the console name announcement and the keep-alive. The last two
// are tool frames of channel 4: the byte 11, the u16 total length, the
// channel, then a sub-code.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zel::proxy {

namespace view_control {
inline constexpr uint8_t kEnd = 3;
inline constexpr uint8_t kPause = 6;
inline constexpr uint8_t kResume = 7;
}  // namespace view_control

inline constexpr uint8_t kToolFrameByte = 11;

// 11, u16 N+8, 4, 1, 0, the N characters of `consoleName` (at most 15 are
// used), 0, 0.
std::vector<uint8_t> consoleNameAnnouncement(std::string_view consoleName);

// 11, 5, 0, 4, 2.
std::vector<uint8_t> keepAliveBody();

}  // namespace zel::proxy
