// Palette orders (121, 149, 153) and the translation-table orders (143, 144,
// 145).
#include <vector>

#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

// What both palette orders do after changing entries.
void paletteChanged(ViewSession& s, bool realise) {
  ColourState& c = s.colour;
  c.paletteReceived = true;
  c.invalidateShared();
  c.sharedForeground.reset();
  if (c.logical && realise) gdi::realizePalette(*s.screen.display, *c.logical);
  framebuffer::paletteChanged(s);
}

void setLogicalEntries(ViewSession& s, size_t first, size_t count) {
  ColourState& c = s.colour;
  if (!c.logical) return;
  c.logical->setEntries(first,
                        std::vector<gdi::PaletteEntry>(c.palette.begin() + long(first),
                                                       c.palette.begin() + long(first + count)));
}

int64_t paletteRgb(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  const size_t first = o.u8(1);
  const size_t n = o.u16(2);
  const uint8_t flags = n < 256 ? gdi::kPaletteNoCollapse : 0;
  size_t count = 0;
  for (size_t i = 0; i < n && first + i < 256 && o.has(4 + 3 * i, 3); ++i, ++count) {
    const size_t at = 4 + 3 * i;
    s.colour.palette[first + i] = gdi::PaletteEntry{o.u8(at + 2), o.u8(at + 1), o.u8(at), flags};
  }
  setLogicalEntries(s, first, count);
  paletteChanged(s, true);
  return 0;
}

int64_t paletteEntries(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  ColourState& c = s.colour;
  const size_t first = o.u8(1);
  const size_t n = o.u16(2);
  std::vector<gdi::PaletteEntry> entries;
  bool animate = true;
  for (size_t i = 0; i < n && first + i < 256 && o.has(4 + 4 * i, 4); ++i) {
    const size_t at = 4 + 4 * i;
    const gdi::PaletteEntry e{o.u8(at), o.u8(at + 1), o.u8(at + 2), o.u8(at + 3)};
    const bool reservedBefore = (c.palette[first + i].flags & gdi::kPaletteReserved) != 0;
    animate = animate && reservedBefore && (e.flags & gdi::kPaletteReserved) != 0;
    entries.push_back(e);
  }
  for (size_t i = 0; i < entries.size(); ++i)
    c.palette[first + i] = entries[i];
  const bool animated = animate && !entries.empty() && c.logical;
  if (animated) {
    gdi::animatePalette(*s.screen.display, *c.logical, first, entries);
  } else {
    setLogicalEntries(s, first, entries.size());
  }
  paletteChanged(s, !animated);
  return 0;
}

int64_t palette16(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  ColourState& c = s.colour;
  for (size_t i = 0; i < 16; ++i) {
    const size_t at = 1 + 3 * i;
    c.sixteen[i] = gdi::RgbQuad{o.u8(at), o.u8(at + 1), o.u8(at + 2), 0};
  }
  if (c.hasPalette256() && c.logical) {
    const auto& system = s.screen.display->systemPalette()->entries;
    for (size_t k = 0; k < 20; ++k) {
      const size_t i = k < 10 ? k : 236 + k;
      const gdi::RgbQuad q = system[i];
      c.palette[i] = gdi::PaletteEntry{q.red, q.green, q.blue, 0};
    }
    setLogicalEntries(s, 0, 10);
    setLogicalEntries(s, 246, 10);
    gdi::realizePalette(*s.screen.display, *c.logical);
  }
  c.recomputeNearest16();
  c.invalidateShared();
  return 0;
}

int64_t translationTable(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  ColourState& c = s.colour;
  const uint8_t t = o.u8(1);
  if (!c.translationUsable() || t >= kTranslationTables) return 0;
  if (!c.translation[t]) c.translation[t] = std::make_unique<TranslationTable>();
  for (size_t i = 0; i < 256; ++i)
    (*c.translation[t])[i] = o.u8(2 + i);
  c.currentTranslation = t;
  return 0;
}

int64_t translationSelect(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  ColourState& c = s.colour;
  const uint8_t t = o.u8(1);
  if (!c.translationUsable()) return 0;
  if (t < kTranslationTables && c.translation[t]) {
    c.currentTranslation = t;
  } else {
    s.trace(1, "We were told to select a trans palette that doesn't exist %d.", t);
  }
  return 0;
}

int64_t translationNone(ViewSession& s, const OrderBytes&, const DrawPass&) {
  if (s.colour.translationUsable()) s.colour.currentTranslation = kTranslationNone;
  return 0;
}

}  // namespace

void registerPaletteOrders(HandlerTable& table) {
  table.set(CMD_PALETTE_RGB, paletteRgb);
  table.set(CMD_PALETTE_ENTRIES, paletteEntries);
  table.set(CMD_PALETTE_16, palette16);
  table.set(CMD_XLATE_TABLE, translationTable);
  table.set(CMD_XLATE_SELECT, translationSelect);
  table.set(CMD_XLATE_NONE, translationNone);
}

}  // namespace zel::remoteview
