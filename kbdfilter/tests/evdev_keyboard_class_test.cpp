// The evdev keyboard class where no input device is: a folder whose
// entries are not keyboards, and one that gains entries later. (Real
// keyboards and uinput are only where the machine has them.) And the set-1
// codes it turns the keys into.
#include "kbdfilter/evdev_keyboard_class.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kbdfilter/set1_codes.h"

namespace zel::kbd {
namespace {

TEST(EvdevKeyboardClass, EntriesThatAreNotKeyboardsAreNotAttached) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("zelkbd-evdev-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "event0") << "not a device";
  std::ofstream(dir / "mouse0") << "not an event device";
  {
    EvdevKeyboardClass keyboards(dir.string(), (dir / "no-uinput").string());
    int completions = 0;
    EXPECT_EQ(keyboards.attach([&](std::vector<KeyboardRecord>&) { ++completions; }), 0u);
    ASSERT_EQ(keyboards.descriptors().size(), 1u) << "the folder's watch only";
    keyboards.intercept(true);
    EXPECT_TRUE(keyboards.keysDown().empty());

    // A new entry wakes the watch; it is looked at and left alone.
    std::ofstream(dir / "event1") << "not a device either";
    keyboards.descriptorReady(keyboards.descriptors().front());
    EXPECT_EQ(keyboards.attached(), 0u);
    keyboards.intercept(false);
    EXPECT_EQ(completions, 0);
  }
  std::filesystem::remove_all(dir);
}

TEST(Set1Codes, EveryKeyComesBackToItsLinuxCode) {
  struct Case {
    uint16_t linuxCode;
    Set1Key key;
  };
  const Case cases[] = {
      {1, {0x01, 0}},         // Esc
      {30, {0x1E, 0}},        // A
      {56, {0x38, 0}},        // left Alt
      {88, {0x58, 0}},        // F12
      {100, {0x38, kKeyE0}},  // right Alt
      {106, {0x4D, kKeyE0}},  // Right
      {119, {0x45, kKeyE1}},  // Pause
      {125, {0x5B, kKeyE0}},  // left Super
      {96, {0x1C, kKeyE0}},   // keypad Enter
  };
  for (const Case& c : cases) {
    const std::optional<Set1Key> key = set1FromLinux(c.linuxCode);
    ASSERT_TRUE(key) << c.linuxCode;
    EXPECT_EQ(key->makeCode, c.key.makeCode) << c.linuxCode;
    EXPECT_EQ(key->prefix, c.key.prefix) << c.linuxCode;
  }
  for (uint16_t code = 1; code < 256; ++code) {
    const std::optional<Set1Key> key = set1FromLinux(code);
    if (!key || code == 85) continue;  // Zenkaku/Hankaku shares the grave key's code
    EXPECT_EQ(linuxFromSet1(key->makeCode, key->prefix), code) << code;
  }
  EXPECT_FALSE(set1FromLinux(0));
  EXPECT_FALSE(set1FromLinux(84));
  EXPECT_EQ(linuxFromSet1(0x7F, kKeyE0), 0);
}

}  // namespace
}  // namespace zel::kbd
