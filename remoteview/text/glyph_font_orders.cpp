// Glyph-font declarations (168 monochrome, 203 held as coverage) and glyph
// orders (169). A glyph order's length follows from its font: cell height
// rows of the glyph's row bytes.
#include "remoteview/session/view_session.h"
#include "remoteview/text/glyph_fonts.h"

namespace zel::remoteview {
namespace {

int64_t declare(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  const uint8_t slot = o.u8(1);
  if (slot >= kGlyphFontSlots) return 0;
  GlyphFontDeclaration d;
  d.cellWidth = o.u16(2);
  d.cellHeight = o.u16(4);
  d.glyphCount = o.u16(6);
  d.growable = o.u8(8);
  d.held = o.u8(0) == CMD_GLYPH_FONT_HELD;
  declareGlyphFont(s, s.glyphFonts.fonts[slot], d);
  return 0;
}

int64_t glyph(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  const uint8_t slot = o.u8(1);
  if (slot >= kGlyphFontSlots || !s.glyphFonts.fonts[slot].inUse) return 8;
  GlyphFontSlot& font = s.glyphFonts.fonts[slot];
  const uint16_t width = o.u16(4);
  const int64_t length = 8 + int64_t(font.cellHeight) * glyphRowBytes(font, width);
  addGlyph(s, font, slot, GlyphPicture{o.u16(2), width, o.i16(6), o.tail(8, size_t(length - 8))});
  return length;
}

}  // namespace

void registerGlyphFontOrders(HandlerTable& table) {
  table.set(CMD_GLYPH_FONT, declare);
  table.set(CMD_GLYPH_FONT_HELD, declare);
  table.set(CMD_GLYPH, glyph);
}

}  // namespace zel::remoteview
