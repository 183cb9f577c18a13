// The palette-device mode: an 8-bit screen whose device bitmaps index the
// system palette, logical palettes realised into it and animated, and the
// palette-index and palette-relative colour forms on both kinds of screen.
#include <gtest/gtest.h>

#include "gdi/blit.h"
#include "gdi/dib_io.h"
#include "gdi/fill.h"
#include "gdi/polygon.h"
#include "gdi/rop3.h"
#include "gdi/tests/canvas.h"

namespace zel::gdi {
namespace {

using namespace testing;

// A device context on a device bitmap of a palette device.
struct PaletteCanvas {
  std::shared_ptr<Display> display = Display::paletteDevice();
  DeviceContext dc{display};
  std::shared_ptr<Surface> surface;
  PaletteCanvas(int32_t w, int32_t h) {
    surface = Surface::createDevice(*display, w, h);
    dc.selectBitmap(surface);
  }
  void usePalette(std::vector<PaletteEntry> entries) {
    dc.selectPalette(std::make_shared<LogicalPalette>(std::move(entries)));
    dc.realizePalette();
  }
};

TEST(PaletteDevice, RealisingReusesExactColoursAndTakesFreeEntries) {
  PaletteCanvas c(1, 1);
  auto pal = std::make_shared<LogicalPalette>(std::vector<PaletteEntry>{
      {128, 0, 0, 0},                   // a static colour: reused
      {1, 2, 3, 0},                     // new: the first free entry
      {1, 2, 3, 0},                     // the same again: shares it
      {128, 0, 0, kPaletteNoCollapse},  // its own entry despite the match
      {9, 9, 9, kPaletteReserved},      // its own entry, animatable
  });
  c.dc.selectPalette(pal);
  EXPECT_EQ(c.dc.realizePalette(), 3u);
  EXPECT_EQ(pal->systemIndexes(), (std::vector<uint8_t>{1, 10, 10, 11, 12}));
  const auto& system = c.display->systemPalette()->entries;
  EXPECT_EQ(system[10], quadOf(rgb(1, 2, 3)));
  EXPECT_EQ(system[11], quadOf(rgb(128, 0, 0)));
  // Realising again changes nothing.
  EXPECT_EQ(c.dc.realizePalette(), 0u);
  // A palette larger than the free entries: the rest map to the nearest.
  std::vector<PaletteEntry> many;
  for (int i = 0; i < 240; ++i)
    many.push_back(PaletteEntry{uint8_t(i), 7, 7, 0});
  auto big = std::make_shared<LogicalPalette>(many);
  c.dc.selectPalette(big);
  c.dc.realizePalette();
  EXPECT_EQ(big->systemIndexes()[0], 10);
  EXPECT_EQ(big->systemIndexes()[235], 245);
  EXPECT_EQ(system[big->systemIndexes()[239]], quadOf(rgb(235, 7, 7)));  // nearest
}

TEST(PaletteDevice, PaletteColoursDrawTheRealisedEntries) {
  PaletteCanvas c(4, 1);
  c.usePalette({{0, 0, 0, kPaletteReserved}, {50, 60, 70, 0}, {200, 10, 10, 0}});
  // Index 0 is black like static entry 0, but names its own realised entry.
  ASSERT_EQ(setPixel(c.dc, 0, 0, paletteIndex(0)), rgb(0, 0, 0));
  EXPECT_EQ(c.surface->rawAt(0, 0), c.dc.palette()->systemIndexes()[0]);
  EXPECT_NE(c.surface->rawAt(0, 0), 0u);
  // Palette-relative colours take the nearest logical entry's system entry.
  ASSERT_EQ(setPixel(c.dc, 1, 0, paletteRgb(190, 20, 20)), rgb(200, 10, 10));
  // Plain RGB colours take the nearest system colour.
  ASSERT_EQ(setPixel(c.dc, 2, 0, rgb(250, 250, 250)), rgb(255, 255, 255));
  c.dc.selectBrush(Brush::solid(paletteIndex(1)));
  ASSERT_TRUE(patBlt(c.dc, 3, 0, 1, 1, kPatCopy));
  EXPECT_EQ(c.surface->colorAt(3, 0), rgb(50, 60, 70));
}

TEST(PaletteDevice, AnimationRecoloursEveryPixelOfAnimatedEntries) {
  PaletteCanvas c(3, 1);
  c.usePalette({{0, 0, 0, kPaletteReserved}, {0, 0, 0, 0}});
  setPixel(c.dc, 0, 0, paletteIndex(0));
  setPixel(c.dc, 1, 0, paletteIndex(1));  // plain black: the static entry
  // A palette-index DIB drawn on the device bitmap keeps the animated entry.
  BitmapInfo info;
  info.header.width = 1;
  info.header.height = 1;
  info.header.bitCount = 8;
  info.header.colorsUsed = 1;
  info.indexes = {0};
  const std::vector<uint8_t> bits = {0, 0, 0, 0};
  ASSERT_EQ(setDIBits(&c.dc, *c.surface, 0, 1, bits, info, ColorUse::PaletteIndexes), 1);
  ASSERT_EQ(setDIBitsToDevice(c.dc, 2, 0, 1, 1, 0, 0, 0, 1, bits, info, ColorUse::PaletteIndexes),
            1);
  const std::vector<PaletteEntry> lit = {{0, 255, 0, kPaletteReserved}, {1, 1, 1, 0}};
  EXPECT_EQ(animatePalette(*c.display, *c.dc.palette(), 0, lit), 1u);  // entry 1 not reserved
  EXPECT_EQ(c.surface->colorAt(0, 0), rgb(0, 255, 0));
  EXPECT_EQ(c.surface->colorAt(1, 0), rgb(0, 0, 0));
  EXPECT_EQ(c.surface->colorAt(2, 0), rgb(0, 255, 0));
  EXPECT_EQ(c.dc.palette()->colorOf(1), rgb(0, 0, 0));
  // Past the end of the palette nothing happens.
  EXPECT_EQ(animatePalette(*c.display, *c.dc.palette(), 5, lit), 0u);
}

TEST(PaletteDevice, ReadingBackAsPaletteIndexesNamesTheLogicalEntries) {
  PaletteCanvas c(3, 1);
  c.usePalette({{7, 7, 7, 0}, {200, 10, 10, 0}, {0, 0, 255, 0}});
  for (int32_t x = 0; x < 3; ++x)
    setPixel(c.dc, x, 0, paletteIndex(uint16_t(2 - x)));
  BitmapInfo info;
  info.header.width = 3;
  info.header.height = 1;
  info.header.bitCount = 8;
  std::vector<uint8_t> out(4);
  ASSERT_EQ(getDIBits(c.dc, *c.surface, 0, 1, out, info, ColorUse::PaletteIndexes), 1);
  ASSERT_EQ(info.indexes.size(), 256u);
  for (int32_t x = 0; x < 3; ++x)
    EXPECT_EQ(info.indexes[out[size_t(x)]], 2 - x) << x;
}

TEST(PaletteDevice, TransfersConvertThroughTheSystemPalette) {
  PaletteCanvas screen(4, 1);
  screen.usePalette({{10, 20, 30, 0}});
  setPixel(screen.dc, 0, 0, paletteIndex(0));
  setPixel(screen.dc, 1, 0, rgb(255, 0, 0));
  // To a 32-bit DIB section: the colours the system palette shows.
  DibHeader h;
  h.width = 4;
  h.height = -1;
  h.bitCount = 32;
  DeviceContext dib(screen.display);
  auto section = Surface::createDib(h, {});
  dib.selectBitmap(section);
  ASSERT_TRUE(bitBlt(dib, 0, 0, 4, 1, &screen.dc, 0, 0, kSrcCopy));
  EXPECT_EQ(section->colorAt(0, 0), rgb(10, 20, 30));
  EXPECT_EQ(section->colorAt(1, 0), rgb(255, 0, 0));
  // And back: the nearest system colour.
  section->setRawAt(2, 0, section->rawOfColor(rgb(11, 19, 31)));
  ASSERT_TRUE(bitBlt(screen.dc, 0, 0, 4, 1, &dib, 0, 0, kSrcCopy));
  EXPECT_EQ(screen.surface->colorAt(2, 0), rgb(10, 20, 30));
}

TEST(PaletteDevice, ShapesFillWithPaletteBrushes) {
  PaletteCanvas c(6, 6);
  c.usePalette({{0, 0, 0, 0}, {33, 66, 99, 0}});
  c.dc.selectBrush(Brush::hatched(int(HatchStyle::Cross), paletteIndex(1)));
  c.dc.selectPen(Pen::cosmetic(int(PenStyle::Null), kBlack));
  c.dc.setBkColor(rgb(255, 255, 255));
  const Point square[] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}};
  ASSERT_TRUE(polygon(c.dc, square));
  EXPECT_EQ(c.surface->colorAt(4, 0), rgb(33, 66, 99));
  EXPECT_EQ(c.surface->colorAt(0, 3), rgb(33, 66, 99));
  EXPECT_EQ(c.surface->colorAt(1, 1), rgb(255, 255, 255));
}

TEST(TrueColour, PaletteFormsResolveToTheLogicalPaletteColours) {
  Canvas c(2, 1);
  c.dc.selectPalette(
      std::make_shared<LogicalPalette>(std::vector<PaletteEntry>{{5, 6, 7, 0}, {90, 80, 70, 0}}));
  c.dc.realizePalette();  // nothing to do on a true-colour screen
  EXPECT_EQ(setPixel(c.dc, 0, 0, paletteIndex(1)), rgb(90, 80, 70));
  EXPECT_EQ(setPixel(c.dc, 1, 0, paletteRgb(1, 2, 3)), rgb(1, 2, 3));
}

}  // namespace
}  // namespace zel::gdi
