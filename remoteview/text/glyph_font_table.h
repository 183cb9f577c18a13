// The glyph-font slots as far as cutting the stream needs them: a glyph
// order's length follows from its font's cell height and whether the font
// keeps coverage values. Text output fills in the rest of each slot.
#pragma once

#include <array>
#include <cstdint>

namespace zel::remoteview {

inline constexpr int kGlyphFontSlots = 40;

struct GlyphFontSlot {
  bool inUse = false;
  bool held = false;  // declared by order 203: 4-bit coverage kept in memory
  uint16_t cellWidth = 0;
  uint16_t cellHeight = 0;
  uint16_t glyphCount = 0;
  uint8_t growable = 0;
};

struct GlyphFontTable {
  std::array<GlyphFontSlot, kGlyphFontSlots> fonts;
};

// Bytes of one glyph row: two coverage values per byte for held fonts,
// rows padded to 16 bits for monochrome ones.
inline uint32_t glyphRowBytes(const GlyphFontSlot& font, uint16_t width) {
  return font.held ? (uint32_t(width) + 1) / 2 : ((uint32_t(width) + 15) / 16) * 2;
}

}  // namespace zel::remoteview
