/*
 * Checks the physical key table and mapKey. The table must hold each key of a 105-key keyboard
 * once, each with its own scan code and extended flag pair, a nonzero virtual key and a set-1 make
 * code below 0x80. mapKey must resolve keys by the window system's code, or by the Qt key when the
 * code is 0, and must refuse unknown keys.
 */
#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>
#include <set>
#include <utility>

#include "remoteview/input/key_codes.h"
#include "remoteview/input/key_map.h"

namespace zel::remoteview::input {
namespace {

// The Linux codes left out of the count, so that the rest must number exactly 105.
bool japaneseOnly(uint16_t linuxCode) {
  return linuxCode == 85 || linuxCode == 89 || linuxCode == 92 || linuxCode == 93 ||
         linuxCode == 94 || linuxCode == 124;
}

TEST(KeyMap, EveryKeyOfA105KeyKeyboardIsThereOnceWithAScanCodeOfItsOwn) {
  std::set<uint16_t> codes;
  std::set<std::pair<uint8_t, bool>> scans;
  for (const PhysicalKey& key : physicalKeys()) {
    if (japaneseOnly(key.linuxCode)) continue;
    EXPECT_TRUE(codes.insert(key.linuxCode).second) << key.linuxCode;
    // Distinct (scan code, extended) pairs let a make code and its 0xE0 flag name one key, as
    // keyOfScanCode needs.
    EXPECT_TRUE(scans.insert({key.scanCode, key.extended}).second) << key.linuxCode;
    EXPECT_NE(key.virtualKey, 0) << key.linuxCode;
    // The high bit is taken by break codes: the release of 0x4D is sent as 0xCD.
    EXPECT_LT(key.scanCode, 0x80) << key.linuxCode;
  }
  EXPECT_EQ(codes.size(), 105u);
}

TEST(KeyMap, KeysByTheWindowSystemsCodeOrByTheirQtKey) {
  struct Case {
    const char* name;
    KeyIdentity id;
    uint8_t vk;
    uint8_t scan;
    bool extended;
  };
  // A code of 0 means the window system gave none, so only the Qt key decides.
  constexpr uint32_t kOffset = kWindowSystemCodeOffset;
  // Where both are given, the layout's Qt key picks the virtual key and the position picks the
  // scan code: code 16 with Qt A gives 'A' at 0x10, and keypad 4 follows Num Lock through its Qt
  // key.
  const Case cases[] = {
      {"right arrow", {106 + kOffset, Qt::Key_Right}, kVkRight, 0x4D, true},
      {"right arrow by Qt key", {0, Qt::Key_Right}, kVkRight, 0x4D, true},
      {"escape", {1 + kOffset, Qt::Key_Escape}, kVkEscape, 0x01, false},
      {"left Ctrl", {29 + kOffset, Qt::Key_Control}, kVkControl, 0x1D, false},
      {"right Ctrl", {97 + kOffset, Qt::Key_Control}, kVkControl, 0x1D, true},
      {"left Alt", {56 + kOffset, Qt::Key_Alt}, kVkMenu, 0x38, false},
      {"right Alt", {100 + kOffset, Qt::Key_AltGr}, kVkMenu, 0x38, true},
      {"right Shift", {54 + kOffset, Qt::Key_Shift}, kVkShift, 0x36, false},
      {"keypad enter", {96 + kOffset, Qt::Key_Enter, true}, kVkReturn, 0x1C, true},
      {"keypad slash", {98 + kOffset, Qt::Key_Slash, true}, kVkDivide, 0x35, true},
      {"keypad 4, Num Lock on", {75 + kOffset, Qt::Key_4, true}, 0x64, 0x4B, false},
      {"keypad 4, Num Lock off", {75 + kOffset, Qt::Key_Left, true}, kVkLeft, 0x4B, false},
      {"keypad 4 by Qt key", {0, Qt::Key_4, true}, 0x64, 0x4B, false},
      {"keypad dot, Num Lock off", {0, Qt::Key_Delete, true}, kVkDelete, 0x53, false},
      {"keypad 5 by code, Num Lock on", {76 + kOffset, 0, false, false, true}, 0x65, 0x4C, false},
      {"keypad 5 by code, Num Lock off", {76 + kOffset, 0}, kVkClear, 0x4C, false},
      {"A on a French layout", {16 + kOffset, Qt::Key_A}, 'A', 0x10, false},
      {"lower-case letter by Qt key", {0, 'q'}, 'Q', 0x10, false},
      {"102nd key", {86 + kOffset, Qt::Key_Less}, kVkOem102, 0x56, false},
      {"menu key", {127 + kOffset, Qt::Key_Menu}, kVkApps, 0x5D, true},
      {"print screen", {99 + kOffset, Qt::Key_Print}, kVkSnapshot, 0x37, true},
      {"pause", {119 + kOffset, Qt::Key_Pause}, kVkPause, 0x45, false},
      {"break", {119 + kOffset, Qt::Key_Pause, false, true}, kVkCancel, 0x46, true},
      {"Num Lock", {69 + kOffset, Qt::Key_NumLock}, kVkNumLock, 0x45, true},
      {"henkan", {92 + kOffset, Qt::Key_Henkan}, kVkConvert, 0x79, false},
  };
  for (const Case& c : cases) {
    const std::optional<MappedKey> m = mapKey(c.id);
    ASSERT_TRUE(m.has_value()) << c.name;
    EXPECT_EQ(m->virtualKey, c.vk) << c.name;
    EXPECT_EQ(m->scanCode, c.scan) << c.name;
    EXPECT_EQ(m->extended, c.extended) << c.name;
  }
}

TEST(KeyMap, UnknownKeysAreNotMapped) {
  EXPECT_FALSE(mapKey(KeyIdentity{0, Qt::Key_unknown}));
  EXPECT_FALSE(mapKey(KeyIdentity{0, Qt::Key_VolumeUp}));
  // A code with no table entry and no Qt key is not mapped.
  EXPECT_FALSE(mapKey(KeyIdentity{113 + kWindowSystemCodeOffset, 0}));  // mute
}

}  // namespace
}  // namespace zel::remoteview::input
