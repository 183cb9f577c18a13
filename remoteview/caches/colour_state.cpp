#include "remoteview/caches/colour_state.h"

#include <algorithm>

#include "gdi/dib_io.h"
#include "gdi/surface.h"

namespace zel::remoteview {

DisplayDescription describeDisplay(const gdi::Display& display, bool force16) {
  DisplayDescription d;
  // A small bitmap compatible with the display tells its format.
  const auto probe = gdi::Surface::createDevice(display, 10, 10);
  d.planes = 1;
  d.bitsPerPixel = probe ? probe->bitsPerPixel() : display.bitsPerPixel();
  d.paletteDevice = display.isPaletteDevice();
  d.paletteSize = d.paletteDevice ? 256 : 0;
  const int bits = d.planes * d.bitsPerPixel;
  d.colourCount = bits >= 64 ? UINT64_MAX : (uint64_t(1) << bits);
  if (d.paletteDevice) d.colourCount = uint64_t(d.paletteSize);
  d.force16 = force16;
  return d;
}

ColourState::ColourState() {
  resetSixteen();
}

gdi::ColorRef ColourState::entryColour(size_t index) const {
  const gdi::PaletteEntry& e = palette[index & 0xFF];
  return gdi::rgb(e.red, e.green, e.blue);
}

gdi::ColorRef ColourState::translate(uint32_t value) const {
  if (hasPalette() || (value >> 24) != 0x01) return value;
  const uint32_t index = value & 0xFFFF;
  if (index > 255) return value;
  gdi::ColorRef c = entryColour(index);
  if (index >= 10 && index <= 245) c |= 0x02000000u;
  return c;
}

gdi::ColorRef ColourState::nearestStatic(gdi::ColorRef rgbColour) const {
  if (display.bitsPerPixel != 8) return rgbColour;
  std::array<gdi::RgbQuad, 20> statics{};
  for (size_t i = 0; i < 10; ++i) {
    statics[i] = gdi::quadOf(entryColour(i));
    statics[10 + i] = gdi::quadOf(entryColour(246 + i));
  }
  const size_t k = gdi::nearestEntry(statics, rgbColour);
  return gdi::colorOf(statics[k]);
}

void ColourState::resetSixteen() {
  std::copy(std::begin(gdi::kSixteenColors), std::end(gdi::kSixteenColors), sixteen.begin());
  recomputeNearest16();
}

void ColourState::recomputeNearest16() {
  std::array<gdi::RgbQuad, 16> candidates{};
  for (size_t i = 0; i < 8; ++i) {
    candidates[i] = gdi::quadOf(entryColour(i));
    candidates[8 + i] = gdi::quadOf(entryColour(248 + i));
  }
  for (size_t i = 0; i < 16; ++i) {
    const size_t k = gdi::nearestEntry(candidates, gdi::colorOf(sixteen[i]));
    nearest16[i] = uint16_t(k < 8 ? k : 248 + (k - 8));
  }
}

void ColourState::fillShared(SharedTable state) {
  if (state == sharedState) return;
  switch (state) {
    case SharedTable::Invalid:
      break;
    case SharedTable::PaletteRgb:
      for (size_t i = 0; i < 256; ++i)
        sharedRgb[i] = gdi::quadOf(entryColour(i));
      break;
    case SharedTable::SixteenRgb:
      sharedRgb.fill(gdi::RgbQuad{});
      std::copy(sixteen.begin(), sixteen.end(), sharedRgb.begin());
      break;
    case SharedTable::BlackWhite:
      sharedRgb.fill(gdi::RgbQuad{});
      sharedRgb[1] = gdi::RgbQuad{255, 255, 255, 0};
      break;
    case SharedTable::IdentityIndexes:
      for (size_t i = 0; i < 256; ++i)
        sharedIndexes[i] = uint16_t(i);
      break;
    case SharedTable::NearestIndexes:
      sharedIndexes.fill(0);
      std::copy(nearest16.begin(), nearest16.end(), sharedIndexes.begin());
      break;
  }
  sharedState = state;
}

void ColourState::releaseTranslations() {
  for (auto& t : translation)
    t.reset();
  currentTranslation = -1;
}

bool writeColourCube(int levels, std::span<gdi::RgbQuad> table) {
  if (levels < 2 || levels > 6 || table.size() < 256) return false;
  std::fill(table.begin(), table.begin() + 256, gdi::RgbQuad{});
  const int top = levels - 1;
  size_t k = 0;
  for (int a = 0; a < levels; ++a) {
    for (int b = 0; b < levels; ++b) {
      for (int c = 0; c < levels; ++c) {
        table[k++] =
            gdi::RgbQuad{uint8_t(a * 255 / top), uint8_t(b * 255 / top), uint8_t(c * 255 / top), 0};
      }
    }
  }
  return true;
}

}  // namespace zel::remoteview
