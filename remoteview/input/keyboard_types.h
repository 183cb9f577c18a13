// Keyboard types: the console's and the agent's. When they differ, a key is
// sent as the agent's key that gives the same character, with Shift pressed
// or released around it when the agent's keyboard needs that. Outside the
// Japanese code page both types are 1 and keys pass unchanged.
//
// Types: 1 the 101/102-key keyboards, 3 the Japanese 106-key keyboard, 6 the
// NEC keyboards, 7 the NEC 106-key mode (the numbering of the keyboard
// subtypes, below).
#pragma once

#include <cstdint>
#include <optional>

namespace zel::remoteview::input {

inline constexpr int32_t kJapaneseCodePage = 932;

// The type of a keyboard subtype: negative 1; 0..3 become 1..4;
// 0x0D01..0x0D04 become 6; 0x0D05 becomes 7; anything else 1.
int32_t keyboardTypeFromSubtype(int32_t subtype);

// The console's ANSI code page: 932 for a Japanese locale, else 1252.
int32_t consoleCodePage();

enum class ShiftNeed : uint8_t { Keep, Press, Release };

struct TranslatedKey {
  uint8_t scanCode = 0;  // the agent's scan code; kDropKey: the key is not sent
  ShiftNeed shift = ShiftNeed::Keep;
};
inline constexpr uint8_t kDropKey = 255;

// The agent's key for the console's make code `scanCode` typed with Shift
// down or up; nullopt when the key is the same on both keyboards (always
// when the types are equal).
std::optional<TranslatedKey> translateKey(int32_t localType, int32_t agentType, uint8_t scanCode,
                                          bool shifted);

}  // namespace zel::remoteview::input
