#include "viewer/start_time.h"

#include <ctime>

namespace zel::viewer {

namespace {

int daysInMonth(int year, int month) {  // month 0..11
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 1 && leap ? 29 : kDays[month];
}

}  // namespace

std::chrono::milliseconds delayedStartWait(const StartTime& start,
                                           std::chrono::system_clock::time_point now) {
  using std::chrono::milliseconds;
  if (!start.waits) return milliseconds(0);
  const std::time_t nowSeconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  if (localtime_r(&nowSeconds, &local) == nullptr) return milliseconds(0);

  std::tm target = local;
  target.tm_hour = start.hour;
  target.tm_min = start.minute;
  target.tm_sec = 0;
  target.tm_isdst = -1;
  std::tm probe = target;
  std::time_t when = std::mktime(&probe);
  if (when == static_cast<std::time_t>(-1)) return milliseconds(0);
  if (std::chrono::system_clock::from_time_t(when) < now) {
    // Tomorrow; past the month's last day the first of the next month, and
    // past December the next year.
    target.tm_mday += 1;
    if (target.tm_mday > daysInMonth(target.tm_year + 1900, target.tm_mon)) {
      target.tm_mday = 1;
      if (++target.tm_mon == 12) {
        target.tm_mon = 0;
        ++target.tm_year;
      }
    }
    target.tm_isdst = -1;
    when = std::mktime(&target);
    if (when == static_cast<std::time_t>(-1)) return milliseconds(0);
  }
  const auto wait =
      std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::from_time_t(when) - now);
  return wait.count() > 0 ? wait : milliseconds(0);
}

}  // namespace zel::viewer
