// The reboot request, the walk over the agent's answers, and the time-out
// rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reboot/reboot_timeout.h"
#include "reboot/reboot_wire.h"

namespace zel::reboot {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(RebootWire, TheRequestCarriesTheTimeoutAndTheNulTerminatedPrompt) {
  EXPECT_EQ(rebootRequest(30, ""), (Bytes{0x0B, 10, 0, 2, 0, 30, 0, 0, 0, 0}));
  EXPECT_EQ(rebootRequest(64800, "Bye"),
            (Bytes{0x0B, 13, 0, 2, 0, 0x20, 0xFD, 0, 0, 'B', 'y', 'e', 0}));
  const Bytes longest = rebootRequest(1, std::string(400, 'p'));
  EXPECT_EQ(longest.size(), 10u + 255u);
  EXPECT_EQ(longest.back(), 0);
}

TEST(RebootWire, AnswersAreWalkedWithinTheBufferAndTheChannel) {
  struct Case {
    const char* name;
    Bytes buffer;
    std::vector<uint8_t> results;
    size_t dropped;
  };
  const Case cases[] = {
      {"accepted", {0xBD, 5, 0, 2, 2}, {2}, 0},
      {"two answers", {0xBD, 5, 0, 2, 1, 0xBD, 5, 0, 2, 0}, {1, 0}, 0},
      {"a longer answer steps by its length",
       {0xBD, 7, 0, 2, 2, 9, 9, 0xBD, 5, 0, 2, 0},
       {2, 0},
       0},
      {"unknown result is the last", {0xBD, 5, 0, 2, 7, 0xBD, 5, 0, 2, 0}, {7}, 0},
      {"zero length", {0xBD, 0, 0, 2, 2, 0xBD, 5, 0, 2, 0}, {}, 10},
      {"length past the buffer", {0xBD, 6, 0, 2, 2}, {}, 5},
      {"wrong channel", {0xBD, 5, 0, 1, 2}, {}, 5},
      {"wrong tag", {0x00, 5, 0, 2, 2}, {}, 5},
      {"too short", {0xBD, 5, 0, 2}, {}, 4},
  };
  for (const Case& c : cases) {
    const RebootReceipt receipt = readRebootAnswers(c.buffer);
    EXPECT_EQ(receipt.results, c.results) << c.name;
    EXPECT_EQ(receipt.droppedBytes, c.dropped) << c.name;
  }
}

TEST(RebootTimeout, TextsAreReadInTheUsersTimeFormat) {
  struct Case {
    const char* pattern;
    const char* text;
    bool valid;
    uint32_t seconds;
  };
  const Case cases[] = {
      {"H:mm:ss", "30", true, 30},
      {"H:mm:ss", "1:30", true, 90},
      {"H:mm:ss", "0:01:30", true, 90},
      {"H:mm:ss", "18:00:00", true, 64800},
      {"H:mm:ss", "17:59:59", true, 64799},
      {"H:mm:ss", "18:00:01", false, 0},
      {"H:mm:ss", "0:60", false, 0},
      {"H:mm:ss", "60", false, 0},
      {"H:mm:ss", "19:00:00", false, 0},
      {"H:mm:ss", "1:2:3:4", false, 0},
      {"H:mm:ss", "", false, 0},
      {"H:mm:ss", "1::2", false, 0},
      {"H:mm:ss", "9a", false, 0},
      {"H:mm:ss", "99999999999999", false, 0},
      {"HH.mm.ss", "1.30", true, 90},
      {"HH.mm.ss", "1:30", true, 90},  // without the separator ":" is taken
      {"h:mm:ss AP", "2:00:00", true, 7200},
      {"'at' H.mm.ss", "1.00.05", true, 3605},
      {"ss:mm:HH", "5:1:2", true, 7265},  // the format's order: seconds, minutes, hours
  };
  for (const Case& c : cases) {
    const TimeoutValue value = parseTimeout(c.text, timeLayoutOf(c.pattern));
    EXPECT_EQ(value.valid, c.valid) << c.pattern << " " << c.text;
    if (c.valid) {
      EXPECT_EQ(value.totalSeconds(), c.seconds) << c.pattern << " " << c.text;
    }
  }
}

TEST(RebootTimeout, AnOutOfRangePartReadsAsZero) {
  const TimeoutValue value = parseTimeout("1:75:20", timeLayoutOf("H:mm:ss"));
  EXPECT_FALSE(value.valid);
  EXPECT_EQ(value.hours, 1);
  EXPECT_EQ(value.minutes, 0);
  EXPECT_EQ(value.seconds, 20);
}

TEST(RebootTimeout, TheTimeIsWrittenBackInTheUsersFormat) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"H:mm:ss", "10", "0:00:10"},
      {"HH:mm:ss", "1:30", "00:01:30"},
      {"h:mm:ss AP", "13:00:00", "13:00:00"},
      {"HH.mm.ss", "2.3.4", "02.03.04"},
  };
  for (const Case& c : cases) {
    const TimeLayout layout = timeLayoutOf(c.pattern);
    EXPECT_EQ(formatTimeout(parseTimeout(c.text, layout), layout), c.shown) << c.pattern;
  }
}

}  // namespace
}  // namespace zel::reboot
