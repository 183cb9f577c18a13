/*
 * Translates between Qt key events and the stored hotkey form, and from the stored form to
 * readable text. hotkeyForKey builds the modifier byte from Qt's Shift, Ctrl and Alt bits. It then
 * finds a key code by range for letters, digits and function keys, and through kNamedKeys for the
 * rest, adding the extended bit where the row asks for it. hotkeyText walks the same ranges and
 * table the other way to name a code, prefixing the held modifiers in Ctrl, Shift, Alt order.
 */
#include "viewer/hotkey_keys.h"

#include <qnamespace.h>
#include <array>
#include <cstdio>

namespace zel::viewer {

namespace {

// One row per named key: the Qt key, the stored key code, whether the extended bit goes with it,
// and the name hotkeyText shows.
struct NamedKey {
  int qtKey;
  uint8_t code;
  bool extended;
  const char* name;
};

// Keys other than letters, digits and function keys.
constexpr std::array<NamedKey, 22> kNamedKeys{{
    {Qt::Key_Backspace, 0x08, false, "Backspace"},
    {Qt::Key_Tab, 0x09, false, "Tab"},
    {Qt::Key_Return, 0x0D, false, "Enter"},
    {Qt::Key_Enter, 0x0D, true, "Num Enter"},
    {Qt::Key_Pause, 0x13, false, "Pause"},
    {Qt::Key_Escape, 0x1B, false, "Esc"},
    {Qt::Key_Space, 0x20, false, "Space"},
    {Qt::Key_PageUp, 0x21, true, "Page Up"},
    {Qt::Key_PageDown, 0x22, true, "Page Down"},
    {Qt::Key_End, 0x23, true, "End"},
    {Qt::Key_Home, 0x24, true, "Home"},
    {Qt::Key_Left, 0x25, true, "Left"},
    {Qt::Key_Up, 0x26, true, "Up"},
    {Qt::Key_Right, 0x27, true, "Right"},
    {Qt::Key_Down, 0x28, true, "Down"},
    {Qt::Key_Print, 0x2C, true, "Print Screen"},
    {Qt::Key_Insert, 0x2D, true, "Insert"},
    {Qt::Key_Delete, 0x2E, true, "Delete"},
    {Qt::Key_Asterisk, 0x6A, false, "Num *"},
    {Qt::Key_Plus, 0x6B, false, "Num +"},
    {Qt::Key_Minus, 0x6D, false, "Num -"},
    {Qt::Key_Slash, 0x6F, true, "Num /"},
}};

}  // namespace

std::optional<Hotkey> hotkeyForKey(int qtKey, uint32_t qtModifiers) {
  Hotkey hotkey;
  if (qtModifiers & Qt::ShiftModifier) hotkey.modifiers |= hotkey_modifier::kShift;
  if (qtModifiers & Qt::ControlModifier) hotkey.modifiers |= hotkey_modifier::kControl;
  if (qtModifiers & Qt::AltModifier) hotkey.modifiers |= hotkey_modifier::kAlt;
  // The keypad bit never enters the hotkey's modifiers; it only chooses between codes below.
  const bool keypad = (qtModifiers & Qt::KeypadModifier) != 0;
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
    // Qt's A to Z are consecutive, so Key_C gives 'A' + 2, that is 'C'.
    hotkey.keyCode = static_cast<uint8_t>('A' + (qtKey - Qt::Key_A));
  } else if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
    // Digits of the keypad have codes of their own.
    hotkey.keyCode = static_cast<uint8_t>((keypad ? 0x60 : '0') + (qtKey - Qt::Key_0));
  } else if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
    // F1 gives 0x70 and F24 gives 0x70 + 23; hotkeyText turns these back into F1 to F24.
    hotkey.keyCode = static_cast<uint8_t>(0x70 + (qtKey - Qt::Key_F1));
  } else {
    for (const NamedKey& named : kNamedKeys) {
      if (named.qtKey != qtKey) continue;
      // + - * / count as keypad keys only from the keypad.
      if (named.code >= 0x6A && named.code <= 0x6F && !keypad) return std::nullopt;
      hotkey.keyCode = named.code;
      // The extended bit travels in the modifier byte, so Enter and Num Enter stay apart though
      // they share a code.
      if (named.extended) hotkey.modifiers |= hotkey_modifier::kExtended;
      break;
    }
  }
  // A modifier key alone, or any key matching no range and no row, leaves the code at 0 and yields
  // nothing.
  if (hotkey.keyCode == 0) return std::nullopt;
  return hotkey;
}

std::string hotkeyText(const Hotkey& hotkey) {
  if (hotkey.keyCode == 0) return {};
  std::string text;
  if (hotkey.modifiers & hotkey_modifier::kControl) text += "Ctrl + ";
  if (hotkey.modifiers & hotkey_modifier::kShift) text += "Shift + ";
  if (hotkey.modifiers & hotkey_modifier::kAlt) text += "Alt + ";
  const uint8_t code = hotkey.keyCode;
  char name[16];
  // Letters and main-row digits are stored as their own characters and printed as they are.
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) {
    std::snprintf(name, sizeof name, "%c", code);
  } else if (code >= 0x60 && code <= 0x69) {
    // A keypad 7 is stored as 0x67 and shown as Num 7.
    std::snprintf(name, sizeof name, "Num %d", code - 0x60);
  } else if (code >= 0x70 && code <= 0x87) {
    // 0x70 minus 0x6F is 1, so 0x70 shows as F1 and 0x87 as F24.
    std::snprintf(name, sizeof name, "F%d", code - 0x6F);
  } else {
    // Preset to the hex form, which stays when no row names the code.
    std::snprintf(name, sizeof name, "0x%02X", code);
    for (const NamedKey& named : kNamedKeys) {
      const bool extended = (hotkey.modifiers & hotkey_modifier::kExtended) != 0;
      // Two rows share code 0x0D, and the extended bit picks Num Enter over Enter. Any other code
      // takes the first row that has it.
      if (named.code == code && (named.code != 0x0D || named.extended == extended)) {
        std::snprintf(name, sizeof name, "%s", named.name);
        break;
      }
    }
  }
  return text + name;
}

}  // namespace zel::viewer
