/*
 * Maps a key typed on the console to the agent's key that gives the same character, using a
 * difference table chosen by the pair of keyboard types. translateKey searches that table by
 * console make code and Shift state. Keys not listed pass unchanged, and so does every key for a
 * pair without a table. Also derives a keyboard type from a subtype and the code page from the
 * locale environment.
 */
#include "remoteview/input/keyboard_types.h"

#include <cstdlib>
#include <span>
#include <string_view>

namespace zel::remoteview::input {
namespace {

// Numbered as in the header's type list; these two are the only types with translation tables.
constexpr int32_t kType101 = 1;
constexpr int32_t kTypeJapanese106 = 3;

// One key whose character differs: the console's make code and Shift state,
// and the agent's key that types the same character.
struct KeyDifference {
  uint8_t scanCode;
  bool shifted;
  TranslatedKey agent;
};

// keep, press and release build the agent side of an entry, with the Shift action that adjustShift
// will apply around the key.
constexpr TranslatedKey keep(uint8_t scan) {
  return {scan, ShiftNeed::Keep};
}
constexpr TranslatedKey press(uint8_t scan) {
  return {scan, ShiftNeed::Press};
}
constexpr TranslatedKey release(uint8_t scan) {
  return {scan, ShiftNeed::Release};
}

// A Japanese 106-key console typing on a 101-key agent.
constexpr KeyDifference kJapaneseTo101[] = {
    {0x03, true, keep(0x28)},                                      // "
    {0x07, true, keep(0x08)},                                      // &
    {0x08, true, release(0x28)},                                   // '
    {0x09, true, keep(0x0A)},                                      // (
    {0x0A, true, keep(0x0B)},                                      // )
    {0x0C, true, release(0x0D)},                                   // =
    {0x0D, false, press(0x07)},                                    // ^
    {0x0D, true, keep(0x29)},                                      // ~
    {0x1A, false, press(0x03)},                                    // @
    {0x1A, true, release(0x29)},                                   // `
    {0x1B, false, keep(0x1A)},                                     // [
    {0x1B, true, keep(0x1A)},                                      // {
    {0x27, true, keep(0x0D)},                                      // +
    {0x28, false, press(0x27)},                                    // :
    {0x28, true, keep(0x09)},                                      // *
    {0x2B, false, keep(0x1B)},                                     // ]
    {0x2B, true, keep(0x1B)},                                      // }
    {0x73, false, keep(0x2B)},                                     // backslash (Ro key)
    {0x73, true, keep(0x0C)},                                      // _
    {0x7D, false, keep(0x2B)},                                     // yen key: backslash
    {0x7D, true, keep(0x2B)},                                      // |
    {0x29, false, keep(kDropKey)},                                 // half/full width: no such key
    {0x29, true, keep(kDropKey)},  {0x70, false, keep(kDropKey)},  // kana
    {0x70, true, keep(kDropKey)},  {0x79, false, keep(kDropKey)},  // convert
    {0x79, true, keep(kDropKey)},  {0x7B, false, keep(kDropKey)},  // no convert
    {0x7B, true, keep(kDropKey)},
};

// A 101-key console typing on a Japanese 106-key agent.
constexpr KeyDifference k101ToJapanese[] = {
    {0x03, true, release(0x1A)},  // @
    {0x07, true, release(0x0D)},  // ^
    {0x08, true, keep(0x07)},     // &
    {0x09, true, keep(0x28)},     // *
    {0x0A, true, keep(0x09)},     // (
    {0x0B, true, keep(0x0A)},     // )
    {0x0C, true, keep(0x73)},     // _
    {0x0D, false, press(0x0C)},   // =
    {0x0D, true, keep(0x27)},     // +
    {0x1A, false, keep(0x1B)},    // [
    {0x1A, true, keep(0x1B)},     // {
    {0x1B, false, keep(0x2B)},    // ]
    {0x1B, true, keep(0x2B)},     // }
    {0x27, true, release(0x28)},  // :
    {0x28, false, press(0x08)},   // '
    {0x28, true, keep(0x03)},     // "
    {0x29, false, press(0x1A)},   // `
    {0x29, true, keep(0x0D)},     // ~
    {0x2B, false, keep(0x73)},    // backslash
    {0x2B, true, keep(0x7D)},     // |
};

// Only Japanese 106 to 101 and 101 to Japanese 106 have tables. Any other pair, NEC types
// included, gets an empty span, so translateKey finds nothing.
std::span<const KeyDifference> differences(int32_t localType, int32_t agentType) {
  if (localType == kTypeJapanese106 && agentType == kType101) return kJapaneseTo101;
  if (localType == kType101 && agentType == kTypeJapanese106) return k101ToJapanese;
  return {};
}

}  // namespace

// Example: subtype 2 gives type 3, 0x0D03 gives 6, 0x0D05 gives 7, and 4 or -1 give 1.
int32_t keyboardTypeFromSubtype(int32_t subtype) {
  if (subtype < 0) return 1;
  if (subtype <= 3) return subtype + 1;
  if (subtype >= 0x0D01 && subtype <= 0x0D04) return 6;
  if (subtype == 0x0D05) return 7;
  return 1;
}

int32_t consoleCodePage() {
  // The first of these variables that is set and non-empty decides alone. LC_ALL=C with LANG=ja_JP
  // gives 1252, while LANG=ja_JP alone gives 932.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    return std::string_view(value).starts_with("ja") ? kJapaneseCodePage : 1252;
  }
  return 1252;
}

std::optional<TranslatedKey> translateKey(int32_t localType, int32_t agentType, uint8_t scanCode,
                                          bool shifted) {
  if (localType == agentType) return std::nullopt;
  // A linear scan in which the first entry with the same make code and Shift state wins. Example:
  // Japanese console, 0x0D unshifted, gives agent 0x07 with Shift pressed.
  for (const KeyDifference& d : differences(localType, agentType)) {
    if (d.scanCode == scanCode && d.shifted == shifted) return d.agent;
  }
  return std::nullopt;
}

}  // namespace zel::remoteview::input
