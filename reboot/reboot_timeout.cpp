#include "reboot/reboot_timeout.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "platform/texts/time_of_day.h"

namespace zel::reboot {

namespace {

constexpr int kMaxHours = 18;
constexpr int kMaxMinutesOrSeconds = 59;

char fieldOf(char c) {
  if (c == 'h' || c == 'H') return 'h';
  if (c == 'm') return 'm';
  if (c == 's') return 's';
  return 0;
}

// A run of digits as a number; nothing for an empty run or any other
// character. Long runs are held at a value out of every range.
std::optional<int> number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min(value * 10 + (c - '0'), 1000000);
  }
  return value;
}

}  // namespace

TimeLayout timeLayoutOf(std::string_view pattern) {
  TimeLayout layout;
  layout.pattern = std::string(pattern);
  std::string order;
  std::string separator;
  bool quoted = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\'') {
      quoted = !quoted;
      continue;
    }
    const char field = quoted ? 0 : fieldOf(c);
    if (field != 0) {
      if (order.find(field) == std::string::npos) order += field;
      continue;
    }
    // The characters between the first two fields are the separator.
    if (order.size() == 1 && !quoted && c != ' ' &&
        (std::isalpha(static_cast<unsigned char>(c)) == 0)) {
      separator += c;
    }
  }
  for (char field : {'h', 'm', 's'}) {
    if (order.find(field) == std::string::npos) order += field;
  }
  std::copy_n(order.begin(), 3, layout.order.begin());
  if (!separator.empty()) layout.separator = separator;
  return layout;
}

TimeoutValue parseTimeout(std::string_view text, const TimeLayout& layout) {
  TimeoutValue value;
  const std::string_view separator = text.find(layout.separator) != std::string_view::npos
                                         ? std::string_view(layout.separator)
                                         : std::string_view(":");
  std::vector<std::string_view> parts;
  for (size_t begin = 0;;) {
    const size_t end = text.find(separator, begin);
    parts.push_back(text.substr(begin, end == std::string_view::npos ? end : end - begin));
    if (end == std::string_view::npos) break;
    begin = end + separator.size();
  }
  if (parts.size() > 3) return value;
  bool valid = true;
  std::array<int, 3> numbers{0, 0, 0};
  const size_t offset = 3 - parts.size();
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::optional<int> n = number(parts[i]);
    if (!n) valid = false;
    numbers[offset + i] = n.value_or(0);
  }
  for (size_t i = 0; i < 3; ++i) {
    int& field = layout.order[i] == 'h'   ? value.hours
                 : layout.order[i] == 'm' ? value.minutes
                                          : value.seconds;
    field = numbers[i];
  }
  auto inRange = [&valid](int& field, int limit) {
    if (field > limit) {
      field = 0;
      valid = false;
    }
  };
  inRange(value.hours, kMaxHours);
  inRange(value.minutes, kMaxMinutesOrSeconds);
  inRange(value.seconds, kMaxMinutesOrSeconds);
  if (value.hours == kMaxHours && (value.minutes != 0 || value.seconds != 0)) {
    value.hours = 0;
    valid = false;
  }
  value.valid = valid;
  return value;
}

std::string formatTimeout(const TimeoutValue& value, const TimeLayout& layout) {
  return texts::formatTimeOfDay(value.hours, value.minutes, value.seconds, layout.pattern);
}

}  // namespace zel::reboot
