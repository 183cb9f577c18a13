// The console's keys as the agent knows them: for every key of a 105-key
// keyboard (and the Japanese keyboard's extra keys) its set-1 scan code,
// whether it is an extended key, and its virtual key. Keys are found by the
// window system's key code (the Linux input code + 8, as X11 and Wayland
// report them); a key event without one is found by its Qt key as on a US
// layout.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace zel::remoteview::input {

struct PhysicalKey {
  uint16_t linuxCode = 0;  // the Linux input key code (KEY_*)
  uint8_t scanCode = 0;    // set-1 make code
  bool extended = false;
  uint8_t virtualKey = 0;
  // Keypad keys: the virtual key while Num Lock is off (0 for others).
  uint8_t navigationKey = 0;
  int qtKey = 0;  // the key's Qt key on a US layout
};

// Every key the map knows.
std::span<const PhysicalKey> physicalKeys();

// The window system's key code of a Linux input code.
inline constexpr uint32_t kWindowSystemCodeOffset = 8;

struct KeyIdentity {
  uint32_t nativeScanCode = 0;  // the window system's key code; 0: unknown
  int qtKey = 0;
  bool keypad = false;  // Qt's keypad modifier
  bool control = false;
  // Whether Num Lock is on, for keypad keys the Qt key does not tell about.
  bool numLock = false;
};

struct MappedKey {
  uint8_t virtualKey = 0;
  uint8_t scanCode = 0;
  bool extended = false;
};

std::optional<MappedKey> mapKey(const KeyIdentity& key);

}  // namespace zel::remoteview::input
