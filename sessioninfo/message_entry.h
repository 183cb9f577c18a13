// One line of the message list: a session message as the log gives it, and
// how it is shown (icon, time of day).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/texts/time_of_day.h"

namespace zel::sessinfo {

struct MessageEntry {
  uint32_t tick = 0;  // the tick count when the message was logged
  uint32_t flags = 0;
  std::string text;
};

// Kind bits of the flags (the session log's own), tested in this order.
inline constexpr uint32_t kFlagInformation = 0x40;
inline constexpr uint32_t kFlagWarning = 0x30;
inline constexpr uint32_t kFlagError = 0x10;
inline constexpr uint32_t kFlagPopUp = 0x10000;

// The image of the list's image list: information, warning, error, or none.
enum class MessageIcon { kInformation = 0, kWarning = 1, kError = 2, kNone = 3 };
MessageIcon iconForFlags(uint32_t flags);

// Milliseconds since local midnight of a message: the local time of the
// list's creation plus the signed tick difference, within one day.
int64_t messageTimeOfDayMs(int64_t creationTimeOfDayMs, uint32_t creationTick,
                           uint32_t messageTick);

using texts::formatTimeOfDay;

}  // namespace zel::sessinfo
