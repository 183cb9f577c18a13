// The work behind the glyph-font orders: declaring a font, making room for a
// glyph in its strip, growing its handle table, and storing a glyph.
#pragma once

#include <cstdint>
#include <span>

#include "remoteview/text/glyph_font_table.h"

namespace zel::remoteview {

class ViewSession;

struct GlyphFontDeclaration {
  uint16_t cellWidth = 0;
  uint16_t cellHeight = 0;
  uint16_t glyphCount = 0;
  uint8_t growable = 0;
  bool held = false;
};

// Releases the slot and declares it anew: a strip six cells wide for a
// monochrome font, and a handle table of 32 entries (growable fonts) or of
// the glyph count, at most 256.
void declareGlyphFont(ViewSession& session, GlyphFontSlot& font, const GlyphFontDeclaration& d);

struct GlyphPicture {
  uint16_t handle = 0;
  uint16_t width = 0;
  int16_t advance = 0;
  // cell height rows of glyphRowBytes(font, width) bytes (those present).
  std::span<const uint8_t> image;
};

// Stores the next glyph of the font under `handle`. `slot` names the font
// in traces.
void addGlyph(ViewSession& session, GlyphFontSlot& font, int slot, const GlyphPicture& glyph);

// Makes room for a glyph `width` wide after the strip's last glyph: a strip
// of one row grows by six cells (or as much as the glyph needs), or, when
// that bitmap cannot be made, gets a second row; a strip of several rows
// gets another row. False when no room could be made.
bool makeStripRoom(ViewSession& session, GlyphFontSlot& font, int32_t width);

// Grows the handle table so that `handle` fits, with 32 entries beyond it.
bool growHandleTable(ViewSession& session, GlyphFontSlot& font, uint32_t handle);

}  // namespace zel::remoteview
