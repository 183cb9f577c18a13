#include <gtest/gtest.h>

#include <qnamespace.h>

#include "viewer/hotkey_dialog.h"
#include "viewer/hotkey_keys.h"

namespace zel::viewer {
namespace {

TEST(Hotkeys, KeysBecomeVirtualKeyCodesWithTheirModifierByte) {
  struct Case {
    int key;
    uint32_t modifiers;
    uint8_t code;
    uint8_t modifierByte;
    const char* text;
  };
  const Case cases[] = {
      {Qt::Key_R, Qt::ControlModifier | Qt::AltModifier, 0x52, 6, "Ctrl + Alt + R"},
      {Qt::Key_1, Qt::ControlModifier | Qt::AltModifier, 0x31, 6, "Ctrl + Alt + 1"},
      {Qt::Key_F5, Qt::ShiftModifier, 0x74, 1, "Shift + F5"},
      {Qt::Key_Home, Qt::ControlModifier, 0x24, 2 | 8, "Ctrl + Home"},
      {Qt::Key_Delete, Qt::AltModifier, 0x2E, 4 | 8, "Alt + Delete"},
      {Qt::Key_7, Qt::KeypadModifier, 0x67, 0, "Num 7"},
      {Qt::Key_Plus, Qt::KeypadModifier | Qt::ControlModifier, 0x6B, 2, "Ctrl + Num +"},
      {Qt::Key_Enter, Qt::KeypadModifier, 0x0D, 8, "Num Enter"},
      {Qt::Key_Return, Qt::AltModifier, 0x0D, 4, "Alt + Enter"},
  };
  for (const Case& c : cases) {
    const auto hotkey = hotkeyForKey(c.key, c.modifiers);
    ASSERT_TRUE(hotkey.has_value()) << c.text;
    EXPECT_EQ(hotkey->keyCode, c.code) << c.text;
    EXPECT_EQ(hotkey->modifiers, c.modifierByte) << c.text;
    EXPECT_EQ(hotkeyText(*hotkey), c.text);
    EXPECT_EQ(hotkeyOfValue(hotkeyValue(*hotkey)).keyCode, c.code);
  }
  EXPECT_FALSE(hotkeyForKey(Qt::Key_Control, Qt::ControlModifier)) << "a modifier alone";
  EXPECT_FALSE(hotkeyForKey(Qt::Key_Plus, 0)) << "+ of the main keyboard";
  EXPECT_EQ(hotkeyText(Hotkey{}), "");
}

TEST(Hotkeys, TheFirstDuplicateNamesTheOtherFieldThatHoldsIt) {
  struct Case {
    std::vector<uint16_t> values;
    std::optional<std::pair<size_t, size_t>> duplicate;
  };
  const Case cases[] = {
      {{0x652, 0x654, 0x648, 0x652, 0x64D}, std::make_pair(size_t{0}, size_t{3})},
      {{0x652, 0x654, 0x654, 0x652, 0}, std::make_pair(size_t{0}, size_t{3})},
      {{0, 0, 0x648, 0, 0x648}, std::make_pair(size_t{2}, size_t{4})},
      {{0, 0, 0, 0, 0}, std::nullopt},
      {{0x652, 0x654, 0x648, 0x651, 0x64D}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(findDuplicateHotkey(c.values), c.duplicate);
}

}  // namespace
}  // namespace zel::viewer
