/*
 * Checks HotkeyTable's eight default entries and set(). As these tests build it, set()'s word
 * holds the entry index from bit 16, the key in bits 8 to 15 and the modifiers in the low byte.
 */
#include <gtest/gtest.h>

#include "remoteview/input/hotkey_table.h"
#include "remoteview/input/key_codes.h"

namespace zel::remoteview::input {
namespace {

constexpr uint8_t kCtrlAlt = kModControl | kModAlt;

TEST(HotkeyTable, DefaultsHaveOnlyTheFullScreenToggleEnabled) {
  const HotkeyTable t;
  const struct {
    uint8_t key;
    uint8_t modifiers;
    uint32_t message;
    bool enabled;
  } expected[] = {
      {'R', kCtrlAlt, 1026, false},       {'T', kCtrlAlt, 1027, false},
      {'H', kCtrlAlt, 1031, false},       {'Q', kCtrlAlt, 1030, false},
      {'M', kCtrlAlt, 1025, true},        {'1', kCtrlAlt, 1033, false},
      {kVkDelete, kCtrlAlt, 1032, false}, {kVkDelete, kCtrlAlt | kModShift, 1032, false}};
  for (size_t i = 0; i < HotkeyTable::kEntries; ++i) {
    EXPECT_EQ(t.entry(i).key, expected[i].key) << i;
    EXPECT_EQ(t.entry(i).modifiers, expected[i].modifiers) << i;
    EXPECT_EQ(t.entry(i).message, expected[i].message) << i;
    EXPECT_EQ(t.entry(i).enabled, expected[i].enabled) << i;
  }
  // match gives the entry index: 'M' with Ctrl and Alt is entry 4, the only entry enabled by
  // default.
  EXPECT_EQ(t.match('M', kCtrlAlt), 4u);
}

TEST(HotkeyTable, Setting107DefinesAndEnablesEntriesZeroToFiveOnly) {
  HotkeyTable t;
  EXPECT_FALSE(t.set((6u << 16) | ('Z' << 8) | kCtrlAlt));
  EXPECT_FALSE(t.match('Z', kCtrlAlt));
  // The raw modifier byte 6 is matched below by kCtrlAlt, and set also enables entry 3, which is
  // off by default.
  EXPECT_TRUE(t.set((3u << 16) | (0x51 << 8) | 6));
  EXPECT_EQ(t.entry(3).key, 0x51);
  EXPECT_EQ(t.entry(3).modifiers, 6);
  EXPECT_TRUE(t.entry(3).enabled);
  EXPECT_EQ(t.match('Q', kCtrlAlt), 3u);
  // A redefined entry no longer answers to its old key.
  EXPECT_TRUE(t.set((4u << 16) | ('F' << 8) | kCtrlAlt));
  EXPECT_FALSE(t.match('M', kCtrlAlt));
  EXPECT_EQ(t.match('F', kCtrlAlt), 4u);
}

}  // namespace
}  // namespace zel::remoteview::input
