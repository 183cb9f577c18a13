#include "sessioninfo/message_entry.h"

#include <gtest/gtest.h>

namespace zel::sessinfo {
namespace {

TEST(MessageEntry, TheIconFollowsTheKindBitsInOrder) {
  struct Case {
    uint32_t flags;
    MessageIcon icon;
  };
  const Case cases[] = {
      {0x40, MessageIcon::kInformation}, {0x30, MessageIcon::kWarning},
      {0x10, MessageIcon::kError},       {0x10010, MessageIcon::kError},
      {0x70, MessageIcon::kInformation}, {0x20, MessageIcon::kNone},
      {0x00, MessageIcon::kNone},        {0x10000, MessageIcon::kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(iconForFlags(c.flags), c.icon) << std::hex << c.flags;
}

TEST(MessageEntry, TimesCountFromTheListsCreation) {
  constexpr int64_t kNoon = 12LL * 3600 * 1000;
  EXPECT_EQ(messageTimeOfDayMs(kNoon, 1000, 3500), kNoon + 2500);
  // A message logged before the list was made lies in the past.
  EXPECT_EQ(messageTimeOfDayMs(kNoon, 5000, 4000), kNoon - 1000);
  // Across the tick counter's wrap.
  EXPECT_EQ(messageTimeOfDayMs(kNoon, 0xFFFFFF00u, 0x100u), kNoon + 0x200);
  // Across midnight, both ways.
  constexpr int64_t kDay = 24LL * 3600 * 1000;
  EXPECT_EQ(messageTimeOfDayMs(kDay - 1000, 0, 3000), 2000);
  EXPECT_EQ(messageTimeOfDayMs(500, 3000, 0), kDay - 2500);
}

TEST(MessageEntry, TimesUseTheUsersPatternIn24HourForm) {
  struct Case {
    const char* pattern;
    int h, m, s;
    const char* text;
  };
  const Case cases[] = {
      {"HH:mm:ss", 14, 5, 9, "14:05:09"},       {"h:mm:ss AP", 14, 5, 9, "14:05:09"},
      {"h:mm:ss ap t", 9, 30, 0, "9:30:00"},    {"hh.mm.ss", 7, 3, 1, "07.03.01"},
      {"H:mm:ss.zzz", 0, 0, 5, "0:00:05"},      {"'um' H:mm 'Uhr'", 23, 59, 59, "um 23:59 Uhr"},
      {"HH 'o''clock'", 8, 0, 0, "08 o'clock"}, {"H:mm:ss", 24, 0, 0, "24:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatTimeOfDay(c.h, c.m, c.s, c.pattern), c.text) << c.pattern;
  }
}

}  // namespace
}  // namespace zel::sessinfo
