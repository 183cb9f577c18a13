#include "viewer/start_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>

namespace zel::viewer {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;

// Local times are those of UTC here, so that the cases do not depend on the
// machine's zone.
class StartTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  static std::chrono::system_clock::time_point at(int year, int month, int day, int hour,
                                                  int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return std::chrono::system_clock::from_time_t(timegm(&t));
  }
  static StartTime startAt(int hour, int minute) {
    StartTime s;
    s.waits = true;
    s.hour = hour;
    s.minute = minute;
    return s;
  }
};

TEST_F(StartTimeTest, WaitsUntilTodayOrTheSameTimeTomorrow) {
  EXPECT_EQ(delayedStartWait(startAt(14, 30), at(2026, 3, 10, 14, 0)), minutes(30));
  // 9:30 given at 10:00 waits until 9:30 the next day.
  EXPECT_EQ(delayedStartWait(startAt(9, 30), at(2026, 3, 10, 10, 0)), hours(23) + minutes(30));
  // Past the month's last day, the first of the next month; past December,
  // the next year.
  EXPECT_EQ(delayedStartWait(startAt(1, 0), at(2026, 4, 30, 23, 0)), hours(2));
  EXPECT_EQ(delayedStartWait(startAt(0, 0), at(2026, 12, 31, 23, 59)), minutes(1));
  EXPECT_EQ(delayedStartWait(startAt(6, 0), at(2028, 2, 28, 7, 0)), hours(23));
}

TEST_F(StartTimeTest, NoWaitWithoutATime) {
  EXPECT_EQ(delayedStartWait(StartTime{}, at(2026, 3, 10, 14, 0)), milliseconds(0));
  EXPECT_EQ(delayedStartWait(startAt(14, 0), at(2026, 3, 10, 14, 0)), milliseconds(0));
}

}  // namespace
}  // namespace zel::viewer
