// The colour state of a session: the description of the console's display,
// the copy of the agent's palette, the sixteen colours of 4-bit bitmaps, the
// shared header that converts incoming device-bitmap data, the agent's
// translation tables, and the rules that turn colour values of orders into
// colours the display can show.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "gdi/color.h"
#include "gdi/dib_header.h"
#include "gdi/display.h"
#include "gdi/palette.h"

namespace zel::remoteview {

struct DisplayDescription {
  int planes = 1;
  int bitsPerPixel = 32;
  bool paletteDevice = false;
  int paletteSize = 0;       // 256 on a palette device (16 when forced), else 0
  uint64_t colourCount = 0;  // 2^(planes x bits), or the palette size
  bool force16 = false;
};

// Reads the description from the display (a bitmap compatible with it tells
// planes and bits per pixel).
DisplayDescription describeDisplay(const gdi::Display& display, bool force16);

// What the colour table of the shared header holds.
enum class SharedTable : uint8_t {
  Invalid = 0,
  PaletteRgb = 1,       // RGB of the 256 session-palette entries
  SixteenRgb = 2,       // the sixteen colours as RGB
  BlackWhite = 3,       // 1-bit data
  IdentityIndexes = 4,  // indexes 0..255 (8-bit data on a palette device)
  NearestIndexes = 5,   // the sixteen nearest palette indexes
};

// A table of palette indexes shared by the device bitmaps built while it was
// current; the bitmaps hold references and the last one frees it.
struct ForegroundTable {
  std::array<uint16_t, 256> indexes{};
};

using TranslationTable = std::array<uint16_t, 256>;
inline constexpr int kTranslationTables = 10;

class ColourState {
 public:
  ColourState();

  DisplayDescription display;
  std::array<gdi::PaletteEntry, 256> palette{};
  // The logical palette made from `palette`, only on a palette device with
  // 256 entries.
  std::shared_ptr<gdi::LogicalPalette> logical;
  bool paletteReceived = false;
  std::array<gdi::RgbQuad, 16> sixteen{};
  std::array<uint16_t, 16> nearest16{};

  // The shared header's colour table (RGB or indexes by its state).
  std::array<gdi::RgbQuad, 256> sharedRgb{};
  std::array<uint16_t, 256> sharedIndexes{};
  SharedTable sharedState = SharedTable::Invalid;

  std::array<std::unique_ptr<TranslationTable>, kTranslationTables> translation;
  int currentTranslation = -1;
  std::shared_ptr<ForegroundTable> sharedForeground;

  bool hasPalette() const { return logical != nullptr; }
  bool hasPalette256() const { return display.paletteDevice && display.paletteSize == 256; }
  // Translation-table orders do nothing without a palette and below 256
  // colours.
  bool translationUsable() const { return hasPalette() || display.colourCount >= 256; }

  // The colour an order's colour value stands for on this display.
  gdi::ColorRef translate(uint32_t value) const;
  // On an 8-bit display, the nearest of the twenty static palette entries.
  gdi::ColorRef nearestStatic(gdi::ColorRef rgbColour) const;
  gdi::ColorRef entryColour(size_t index) const;

  void resetSixteen();
  // The nearest entry among palette entries 0..7 and 248..255 for each of
  // the sixteen colours.
  void recomputeNearest16();
  // Brings the shared colour table to `state` (refilled only on a change).
  void fillShared(SharedTable state);
  // Forgets the shared colour table (the palette or a DIB table replaced it).
  void invalidateShared() { sharedState = SharedTable::Invalid; }
  void releaseTranslations();
};

// Writes the colour cube of `levels` levels (2..6) into a 256-entry table;
// false (and nothing written) for another level count.
bool writeColourCube(int levels, std::span<gdi::RgbQuad> table);

}  // namespace zel::remoteview
