#include "remoteview/caches/palette_setup.h"

#include <vector>

#include "remoteview/session/view_session.h"
#include "remoteview/textmode/text_screen.h"

namespace zel::remoteview {
namespace {

uint32_t asValue(const gdi::RgbQuad& q) {
  return uint32_t(q.blue) | (uint32_t(q.green) << 8) | (uint32_t(q.red) << 16);
}

void setUpPaletteDevice(ViewSession& s) {
  ColourState& c = s.colour;
  const auto& system = s.screen.display->systemPalette()->entries;
  for (size_t i = 0; i < 256; ++i) {
    const gdi::RgbQuad q = i < system.size() ? system[i] : gdi::RgbQuad{};
    c.palette[i] = gdi::PaletteEntry{q.red, q.green, q.blue, 0};
  }
  c.recomputeNearest16();
  c.logical = std::make_shared<gdi::LogicalPalette>(
      std::vector<gdi::PaletteEntry>(c.palette.begin(), c.palette.end()));
  s.screen.selectPalette(c.logical);
  gdi::realizePalette(*s.screen.display, *c.logical);
  for (size_t i = 0; i < 8; ++i) {
    c.sixteen[i] = gdi::quadOf(c.entryColour(i));
    c.sixteen[8 + i] = gdi::quadOf(c.entryColour(248 + i));
  }
  if (asValue(c.sixteen[8]) < asValue(c.sixteen[7])) std::swap(c.sixteen[7], c.sixteen[8]);
  c.recomputeNearest16();
  const gdi::PaletteEntry& grey = c.palette[7];
  if (grey.red == 128 && grey.green == 128 && grey.blue == 128) {
    s.trace(1,
            "Your display driver reports an invalid light gray value.  When viewing, some grays "
            "may appear incorrectly.  Please upgrade your video driver.");
  }
  if (c.display.force16) c.display.paletteSize = 16;
}

void setUpStaticColours(ViewSession& s) {
  ColourState& c = s.colour;
  if (c.display.colourCount > 16) {
    for (size_t i = 10; i < 246; ++i)
      c.palette[i] = gdi::PaletteEntry{};
  }
  for (size_t i = 0; i < 10; ++i) {
    const gdi::RgbQuad& low = gdi::kStaticColors[i];
    const gdi::RgbQuad& high = gdi::kStaticColors[10 + i];
    c.palette[i] = gdi::PaletteEntry{low.red, low.green, low.blue, 0};
    c.palette[246 + i] = gdi::PaletteEntry{high.red, high.green, high.blue, 0};
  }
  c.logical.reset();
  s.screen.selectPalette(nullptr);
  c.resetSixteen();
}

}  // namespace

void setUpPalette(ViewSession& s) {
  ColourState& c = s.colour;
  c.display = describeDisplay(*s.screen.display, s.settings.force16);
  c.paletteReceived = false;
  c.invalidateShared();
  c.sharedForeground.reset();
  if (c.display.paletteDevice && c.display.paletteSize == 256) {
    setUpPaletteDevice(s);
  } else {
    setUpStaticColours(s);
  }
}

void releaseAll(ViewSession& s, bool sessionEnd) {
  framebuffer::discard(s);
  BitmapCaches& caches = s.caches;
  for (DibSlot& slot : caches.dib)
    slot.clear();
  for (DdbSlot& slot : caches.ddb)
    slot.clear();
  caches.transfer = TransferState{};
  caches.jpeg.clear();
  s.glyphFonts.release();
  s.fonts.release();
  s.drawing.release();
  s.hooks.releaseDrawingObjects(s);
  textmode::endTextScreen(s);
  ColourState& c = s.colour;
  if (c.display.paletteDevice || c.display.colourCount >= 256) c.releaseTranslations();
  c.sharedForeground.reset();
  if (!sessionEnd) return;
  s.screen.offscreenDc.reset();
  s.screen.selectPalette(nullptr);
  c.logical.reset();
}

}  // namespace zel::remoteview
