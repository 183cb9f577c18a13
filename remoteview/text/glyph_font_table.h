// Glyph fonts: fonts whose glyphs the agent sends as pictures, once each,
// and then names by handle in glyph text. Monochrome glyphs are kept side by
// side in a strip bitmap; held fonts keep each glyph as 4-bit coverage
// values. A handle table maps the agent's handles to glyph numbers, which
// count the glyphs in the order they arrived.
//
// Everything a font holds counts against the session's cache budget, so an
// agent cannot make the viewer keep more than a bounded amount of glyphs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gdi/brush.h"
#include "gdi/device_context.h"
#include "gdi/surface.h"
#include "remoteview/caches/bitmap_caches.h"

namespace zel::remoteview {

inline constexpr int kGlyphFontSlots = 40;
// The first handle table of a growable font, and the least it grows by.
inline constexpr uint32_t kGlyphTableStep = 32;
// The handle table of a font that cannot grow holds at most this many.
inline constexpr uint32_t kFixedGlyphTable = 256;
// The widest strip row and the tallest strip the viewer makes.
inline constexpr int32_t kMaxStripSide = 1 << 15;

// Memory counted against a budget that grows piece by piece.
class BudgetShare {
 public:
  BudgetShare() = default;
  ~BudgetShare() { releaseAll(); }
  BudgetShare(const BudgetShare&) = delete;
  BudgetShare& operator=(const BudgetShare&) = delete;
  bool take(CacheBudget& budget, uint64_t bytes);
  void releaseAll();

 private:
  CacheBudget* budget_ = nullptr;
  uint64_t held_ = 0;
};

struct GlyphEntry {
  int32_t x = 0;  // in the strip
  int32_t y = 0;
  int32_t width = 0;
  int32_t advance = 0;
  // Held fonts: cell height rows of (width + 1) / 2 bytes, two coverage
  // values a byte, the first in the high nibble.
  std::vector<uint8_t> coverage;
  // False when the glyph's picture could not be kept (it then draws
  // nothing, but keeps its number).
  bool stored = false;
};

struct GlyphFontSlot {
  bool inUse = false;
  bool held = false;  // declared by order 203: 4-bit coverage kept in memory
  uint16_t cellWidth = 0;
  uint16_t cellHeight = 0;
  uint16_t glyphCount = 0;
  uint8_t growable = 0;

  // Monochrome fonts: the strip as the agent's layout describes it (its
  // width and the place of the next glyph) and the bitmap holding it, which
  // may be larger than the strip so that growing it is cheap.
  int32_t stripWidth = 0;
  int32_t stripHeight = 0;
  int32_t nextX = 0;
  int32_t nextY = 0;
  std::shared_ptr<gdi::Surface> strip;
  BudgetedBytes stripBytes;

  // Set when the handle table and entries could be allocated; a font
  // without them receives no glyphs.
  bool tables = false;
  std::vector<uint16_t> handles;  // its size is the index capacity
  std::vector<GlyphEntry> entries;
  uint32_t received = 0;
  BudgetShare tableBytes;

  void release();
};

// Scratch objects of glyph text: a monochrome bitmap the glyphs of a string
// are gathered in, and a 32-bit top-down DIB section that coverage glyphs
// are blended in, kept from string to string.
struct GlyphScratch {
  std::unique_ptr<gdi::DeviceContext> monoDc;  // holds the monochrome bitmap
  std::unique_ptr<gdi::DeviceContext> stripDc;
  int32_t minMonoHeight = 0;  // the tallest cell of the fonts declared
  BudgetedBytes monoBytes;

  std::unique_ptr<gdi::DeviceContext> sectionDc;  // holds the section
  int32_t sectionWidth = 0, sectionHeight = 0;
  int oversized = 0;  // strings in a row for which the section was too large
  BudgetedBytes sectionBytes;

  // The solid brush of opaque glyph text and its colour.
  std::shared_ptr<gdi::Brush> fill;
  gdi::ColorRef fillColour = 0;

  void release();
};

struct GlyphFontTable {
  std::array<GlyphFontSlot, kGlyphFontSlots> fonts;
  GlyphScratch scratch;

  void release();
};

// Bytes of one glyph row: two coverage values per byte for held fonts,
// rows padded to 16 bits for monochrome ones.
inline uint32_t glyphRowBytes(const GlyphFontSlot& font, uint16_t width) {
  return font.held ? (uint32_t(width) + 1) / 2 : ((uint32_t(width) + 15) / 16) * 2;
}

}  // namespace zel::remoteview
