// Hotkeys as the viewer stores and sends them: a virtual-key code of the
// agent's platform and a modifier byte (bit 0 Shift, bit 1 Ctrl, bit 2 Alt,
// bit 3 extended key), from and to the keys of the local keyboard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "viewer/container_settings.h"

namespace zel::viewer {

namespace hotkey_modifier {
inline constexpr uint8_t kShift = 0x01;
inline constexpr uint8_t kControl = 0x02;
inline constexpr uint8_t kAlt = 0x04;
inline constexpr uint8_t kExtended = 0x08;
}  // namespace hotkey_modifier

// The hotkey of a key (a Qt key code) with Qt's keyboard modifier bits;
// nothing for a modifier key alone or a key without a virtual-key code.
std::optional<Hotkey> hotkeyForKey(int qtKey, uint32_t qtModifiers);

// Whether the hotkey is a chord an operator can keep for the viewer: one
// that holds Ctrl, Alt or both.
inline bool isHotkeyChord(const Hotkey& hotkey) {
  return (hotkey.modifiers & (hotkey_modifier::kControl | hotkey_modifier::kAlt)) != 0;
}

// "Ctrl + Alt + R"; empty for no hotkey (key code 0).
std::string hotkeyText(const Hotkey& hotkey);

// The 16-bit value of a hotkey control: key code in the low byte, modifiers
// in the high byte.
inline uint16_t hotkeyValue(const Hotkey& hotkey) {
  return static_cast<uint16_t>(hotkey.modifiers << 8 | hotkey.keyCode);
}
inline Hotkey hotkeyOfValue(uint16_t value) {
  return Hotkey{static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
}

}  // namespace zel::viewer
