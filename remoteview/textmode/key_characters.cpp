/*
 * Turns a virtual key and its modifier state into the byte a text-mode agent receives. tableARow
 * and tableBRow compute each key's row at compile time from range lists, switch cases and
 * arithmetic. tableA and tableB check the column and then index that row. keyCharacter picks the
 * column from the modifiers and takes the Ctrl and Alt columns from table B for keyboard type 6,
 * otherwise from table A. For the first two columns it prefers the local layout's character.
 */
#include "remoteview/textmode/key_characters.h"

#include <array>
#include <cstddef>
#include <initializer_list>

namespace zel::remoteview::textmode {
namespace {

using Row = std::array<uint8_t, 4>;
constexpr int32_t kNecKeyboard = 6;
// Agents whose architecture, with bit 15 masked off, equals this value get a modifier bitmask
// instead of a character.
constexpr uint16_t kFlagsArchitecture = 0x201;

// Ranges are inclusive at both ends, so {0x1A, 0x1A} matches that single key.
constexpr bool inRanges(uint8_t vk, std::initializer_list<std::array<uint8_t, 2>> ranges) {
  for (const auto& r : ranges) {
    if (vk >= r[0] && vk <= r[1]) return true;
  }
  return false;
}

// Listed ranges are checked before the switch, so a key in both gets the all-255 row. Keys that
// fall through every test get four zeros.
constexpr Row tableARow(uint8_t vk) {
  if (inRanges(vk, {{0x00, 0x07},
                    {0x0A, 0x0B},
                    {0x0E, 0x18},
                    {0x1A, 0x1A},
                    {0x1E, 0x1F},
                    {0x29, 0x2C},
                    {0x2F, 0x2F},
                    {0x3A, 0x40},
                    {0x5B, 0x5F},
                    {0x6C, 0x6C},
                    {0x7C, 0xB9},
                    {0xC1, 0xDA},
                    {0xDF, 0xF1},
                    {0xF5, 0xFF}})) {
    return {255, 255, 255, 255};
  }
  constexpr uint8_t kShiftedDigits[] = {41, 33, 64, 35, 36, 37, 94, 38, 42, 40};
  switch (vk) {
    case 0x08:
      return {8, 8, 127, 0};
    case 0x09:
      return {9, 0, 0, 0};
    case 0x0C:
      return {0, 69, 0, 255};
    case 0x0D:
      return {13, 13, 10, 0};
    case 0x1B:
      return {27, 27, 27, 0};
    case 0x20:
      return {32, 32, 32, 32};
    case 0x6A:
      return {42, 42, 0, 0};
    case 0x6B:
      return {43, 43, 0, 0};
    case 0x6D:
      return {45, 45, 0, 0};
    case 0x6E:
      return {46, 0, 0, 255};
    case 0x6F:
      return {47, 47, 0, 0};
    case 0xBA:
      return {59, 58, 255, 0};
    case 0xBB:
      return {61, 43, 255, 0};
    case 0xBC:
      return {44, 60, 255, 0};
    case 0xBD:
      return {45, 95, 31, 0};
    case 0xBE:
      return {46, 62, 255, 0};
    case 0xBF:
      return {47, 63, 255, 0};
    case 0xC0:
      return {96, 126, 255, 0};
    case 0xDB:
      return {91, 123, 27, 0};
    case 0xDC:
      return {92, 124, 28, 0};
    case 0xDD:
      return {93, 125, 29, 0};
    case 0xDE:
      return {39, 34, 255, 0};
    default:
      break;
  }
  if (vk >= 0x30 && vk <= 0x39) {
    // Only two digit keys have a Ctrl value. 0x32 gives 0 and 0x36 gives 30, and every other digit
    // gives 255.
    const uint8_t ctrl = vk == 0x32 ? 0 : vk == 0x36 ? 30 : 255;
    return {vk, kShiftedDigits[vk - 0x30], ctrl, 0};
  }
  // Letters yield vk+32, vk, vk-0x40 and 0. For example, 0x41 gives {0x61, 0x41, 1, 0}.
  if (vk >= 0x41 && vk <= 0x5A) return {uint8_t(vk + 32), vk, uint8_t(vk - 0x40), 0};
  // Keys 0x60..0x69 give vk-0x30 in the normal column only, for example 0x60 gives 0x30, and 255
  // in the Alt column.
  if (vk >= 0x60 && vk <= 0x69) return {uint8_t(vk - 0x30), 0, 0, 255};
  return {0, 0, 0, 0};
}

// Holds only the Ctrl and Alt columns, so tableB indexes it with column-2.
constexpr std::array<uint8_t, 2> tableBRow(uint8_t vk) {
  constexpr uint8_t kLetterAlt[26] = {158, 132, 130, 230, 228, 231, 236, 237, 232,
                                      234, 235, 142, 134, 133, 233, 141, 156, 229,
                                      159, 238, 240, 131, 157, 129, 239, 128};
  constexpr uint8_t kPadCtrl[16] = {48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 42, 43, 44, 45, 46, 47};
  constexpr uint8_t kPadAlt[16] = {154, 147, 143, 146, 225, 226, 227, 152,
                                   145, 153, 149, 224, 144, 45,  155, 47};
  constexpr uint8_t kDigitAlt[5] = {242, 243, 244, 245, 246};
  // For example, 0x41 gives {1, kLetterAlt[0]}. The two tables below are indexed by vk-0x60 across
  // the 16 keys 0x60..0x6F.
  if (vk >= 0x41 && vk <= 0x5A) return {uint8_t(vk - 0x40), kLetterAlt[vk - 0x41]};
  if (vk >= 0x60 && vk <= 0x6F) return {kPadCtrl[vk - 0x60], kPadAlt[vk - 0x60]};
  // These range tests run before the switch and do not overlap its cases (0x30 is handled there
  // separately).
  if (vk >= 0x35 && vk <= 0x39) return {255, kDigitAlt[vk - 0x35]};
  switch (vk) {
    case 0x03:
    case 0x2C:
      return {0, 255};
    case 0x08:
      return {8, 8};
    case 0x09:
      return {9, 25};
    case 0x0D:
      return {13, 13};
    case 0x1B:
      return {27, 27};
    case 0x20:
      return {32, 32};
    case 0x30:
      return {255, 247};
    case 0xBA:
      return {255, 148};
    case 0xBB:
      return {255, 137};
    case 0xBC:
      return {255, 135};
    case 0xBD:
      return {255, 140};
    case 0xBE:
      return {255, 136};
    case 0xBF:
      return {255, 151};
    case 0xC0:
      return {0, 138};
    case 0xDB:
      return {27, 255};
    case 0xDC:
      return {28, 241};
    case 0xDD:
      return {29, 255};
    case 0xDE:
      return {30, 139};
    case 0xDF:
      return {31, 255};
    case 0xE2:
      return {31, 255};
    default:
      break;
  }
  // Keys 0x70..0x7E give {0, 255}. This test runs before the range list, which starts again at
  // 0x7F.
  if (vk >= 0x70 && vk <= 0x7E) return {0, 255};
  if (inRanges(vk, {{0x00, 0x02},
                    {0x04, 0x07},
                    {0x0A, 0x0C},
                    {0x0E, 0x18},
                    {0x1A, 0x1A},
                    {0x1C, 0x1C},
                    {0x1E, 0x1F},
                    {0x24, 0x24},
                    {0x29, 0x2B},
                    {0x31, 0x34},
                    {0x3A, 0x40},
                    {0x5B, 0x5F},
                    {0x7F, 0xB9},
                    {0xC1, 0xDA},
                    {0xE0, 0xE1},
                    {0xE3, 0xFF}})) {
    return {255, 255};
  }
  // Keys in none of the lists, for example 0x25, get {0, 0}.
  return {0, 0};
}

}  // namespace

// A column outside 0..3 gives 0 instead of reading past the row.
uint8_t tableA(uint8_t virtualKey, int column) {
  return column < 0 || column > 3 ? 0 : tableARow(virtualKey)[std::size_t(column)];
}

// Only the Ctrl (2) and Alt (3) columns exist here, and any other column gives 0.
uint8_t tableB(uint8_t virtualKey, int column) {
  return column < 2 || column > 3 ? 0 : tableBRow(virtualKey)[std::size_t(column - 2)];
}

uint16_t keyCharacter(uint16_t keyWord, const KeyState& state, uint8_t layoutCharacter,
                      int32_t agentKeyboardType, uint16_t architecture) {
  // Words above 255 are passed through unchanged before any table lookup.
  if (keyWord > 255) return keyWord;
  const auto vk = uint8_t(keyWord);
  // For this architecture the key itself is ignored. The result packs shift=1, Caps Lock=2,
  // kana=4, Alt=8 and Ctrl=16, so Shift+Ctrl gives 17.
  if ((architecture & 0x7FFF) == kFlagsArchitecture) {
    return uint16_t((state.shift ? 1 : 0) | (state.capsLock ? 2 : 0) | (state.kana ? 4 : 0) |
                    (state.alt ? 8 : 0) | (state.control ? 16 : 0));
  }
  int column = 0;
  // Alt takes precedence over Ctrl, and Ctrl over Shift.
  if (state.alt) {
    column = 3;
  } else if (state.control) {
    column = 2;
  } else if (vk >= 0x41 && vk <= 0x5A) {
    // For letters, Shift and Caps Lock cancel each other, so both held selects column 0.
    column = state.shift != state.capsLock ? 1 : 0;
  } else {
    column = state.shift ? 1 : 0;
  }
  if (column >= 2) {
    // The Ctrl and Alt columns never use the layout character.
    return agentKeyboardType == kNecKeyboard ? tableB(vk, column) : tableA(vk, column);
  }
  if (layoutCharacter != 0) return layoutCharacter;
  // With no layout character, the result is 255 when table A has a nonzero entry for the column,
  // else 0. For example, 0x70 gives 255 and 0x19 gives 0.
  return tableA(vk, column) != 0 ? 255 : 0;
}

}  // namespace zel::remoteview::textmode
