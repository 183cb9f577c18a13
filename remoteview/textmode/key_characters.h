// The characters keys give a text-mode agent: the key word of a key record
// becomes the character of the key in the column its modifiers choose
// (normal, shifted, Ctrl, Alt), from the local keyboard layout for the first
// two and from the character tables for the others (table B for agents
// with the NEC keyboard, type 6).
#pragma once

#include <cstdint>

namespace zel::remoteview::textmode {

struct KeyState {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool capsLock = false;
  bool kana = false;
};

// Table A: normal, shifted, Ctrl, Alt of a virtual key (0 for keys it does
// not list). Table B: Ctrl and Alt for the NEC keyboard.
uint8_t tableA(uint8_t virtualKey, int column);
uint8_t tableB(uint8_t virtualKey, int column);  // column 2 or 3

// The key word for a text-mode agent. Key words above 255 (releases,
// prefix records) stay; `layoutCharacter` is what the local layout gives
// for the key (0: none).
uint16_t keyCharacter(uint16_t keyWord, const KeyState& state, uint8_t layoutCharacter,
                      int32_t agentKeyboardType, uint16_t architecture);

}  // namespace zel::remoteview::textmode
