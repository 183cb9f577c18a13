// Glyph-font declarations (168, 203) and glyph orders (169), as far as the
// stream needs them: a glyph's length follows from its font. Text output
// draws nothing yet.
#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

int64_t declareGlyphFont(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  const uint8_t slot = o.u8(1);
  if (slot >= kGlyphFontSlots) return 0;
  GlyphFontSlot& font = s.glyphFonts.fonts[slot];
  font = GlyphFontSlot{};
  font.inUse = true;
  font.held = o.u8(0) == CMD_GLYPH_FONT_HELD;
  font.cellWidth = o.u16(2);
  font.cellHeight = o.u16(4);
  font.glyphCount = o.u16(6);
  font.growable = o.u8(8);
  return 0;
}

int64_t glyph(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  const uint8_t slot = o.u8(1);
  if (slot >= kGlyphFontSlots || !s.glyphFonts.fonts[slot].inUse) return 8;
  const GlyphFontSlot& font = s.glyphFonts.fonts[slot];
  return 8 + int64_t(font.cellHeight) * glyphRowBytes(font, o.u16(4));
}

}  // namespace

void registerGlyphFontOrders(HandlerTable& table) {
  table.set(CMD_GLYPH_FONT, declareGlyphFont);
  table.set(CMD_GLYPH_FONT_HELD, declareGlyphFont);
  table.set(CMD_GLYPH, glyph);
}

}  // namespace zel::remoteview
