// Glyph pictures of the agent's own small typeface (5 x 7 capitals and
// digits) for glyph fonts: as monochrome rows (padded to 16 bits, first
// pixel in the high bit) and, doubled in size and smoothed, as 4-bit
// coverage rows (two values a byte, the first in the high nibble).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zel::refagent::scene {

inline constexpr uint16_t kSmallGlyphWidth = 5;
inline constexpr uint16_t kSmallGlyphHeight = 7;

// The characters of the typeface, in handle order (handle = index).
std::string_view smallTypefaceCharacters();
// The handle of a character (space for characters it lacks).
uint16_t smallTypefaceHandle(char c);
// Monochrome rows of a handle's glyph, kSmallGlyphHeight rows of 2 bytes.
std::vector<uint8_t> monochromeGlyph(uint16_t handle);
// Coverage rows of a handle's glyph at twice the size: 14 rows of 5 bytes
// (10 values).
std::vector<uint8_t> coverageGlyph(uint16_t handle);

}  // namespace zel::refagent::scene
