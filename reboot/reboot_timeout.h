// The reboot time-out as the operator types it: a time in the user's time
// format ("0:01:30", "1:30" or "90"), turned into seconds and written back in
// that format (24-hour, without a time marker).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zel::reboot {

// What the parse needs of the user's time format.
struct TimeLayout {
  std::string separator = ":";
  // The order in which the format names hours, minutes and seconds ('h',
  // 'm', 's').
  std::array<char, 3> order{'h', 'm', 's'};
  // The format itself (Qt's notation), for writing the time back.
  std::string pattern = "H:mm:ss";
};

// The layout of a time pattern in Qt's notation ("HH:mm:ss", "h.mm.ss AP").
// Parts the pattern lacks follow in the order hours, minutes, seconds.
TimeLayout timeLayoutOf(std::string_view pattern);

struct TimeoutValue {
  bool valid = false;
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  uint32_t totalSeconds() const {
    return static_cast<uint32_t>(hours * 3600 + minutes * 60 + seconds);
  }
};

// The longest time-out: 18 hours.
inline constexpr uint32_t kTimeoutLimitSeconds = 64800;
// The text of the edit holds at most this many characters.
inline constexpr int kTimeoutTextLimit = 15;
inline constexpr uint32_t kDefaultDialogTimeoutSeconds = 10;
inline constexpr uint32_t kInitialTimeoutSeconds = 20;

// Reads a time-out text: at most three numbers split at the layout's
// separator (or ":" when the text lacks it), right-aligned (one number is
// seconds, two are minutes and seconds) and taken in the layout's order.
// Hours 0..18 (18 only alone), minutes and seconds 0..59; a part out of its
// range reads as 0 and makes the text invalid, as do an empty text, an empty
// part, more than three parts and anything but digits between separators.
TimeoutValue parseTimeout(std::string_view text, const TimeLayout& layout);

// The time-out written in the layout's pattern.
std::string formatTimeout(const TimeoutValue& value, const TimeLayout& layout);

}  // namespace zel::reboot
