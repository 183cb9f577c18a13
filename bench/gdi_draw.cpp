// Benchmark of the gdi layer's drawing beside baselines measured in the same
// run: polygon fills against memset of the pixels they cover, and 8x16
// cached glyph composition (monochrome glyphs gathered from a glyph strip
// and put on the picture, and text output with a cached terminal font) in
// glyphs per second.
//
//   gdi_draw_bench [--quick]
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "gdi/blit.h"
#include "gdi/polygon.h"
#include "gdi/rop3.h"
#include "gdi/text.h"
#include "gdi_timing.h"

namespace {

using namespace zel::gdi;
using namespace zel::gdi::bench;

// The runs of pixels a solid polygon fill paints, found on a scratch
// surface: (offset of the first pixel in the screen, length).
std::vector<std::pair<size_t, size_t>> paintedRuns(std::span<const Point> pts, FillMode mode,
                                                   int32_t w, int32_t h) {
  auto display = Display::trueColor();
  DeviceContext dc(display);
  auto s = Surface::createDevice(*display, w, h);
  dc.selectBitmap(s);
  dc.selectBrush(Brush::solid(rgb(255, 255, 255)));
  dc.selectPen(Pen::cosmetic(int(PenStyle::Null), 0));
  dc.setFillMode(mode);
  polygon(dc, pts);
  std::vector<std::pair<size_t, size_t>> runs;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w;) {
      if (s->rawAt(x, y) == 0) {
        ++x;
        continue;
      }
      const int32_t from = x;
      while (x < w && s->rawAt(x, y) != 0)
        ++x;
      runs.push_back({size_t(y) * size_t(w) + size_t(from), size_t(x - from)});
    }
  return runs;
}

void runPolygons(double budget) {
  auto display = Display::trueColor();
  DeviceContext dc(display);
  dc.selectBitmap(Surface::createDevice(*display, 1920, 1080));
  dc.selectBrush(Brush::solid(rgb(10, 200, 30)));
  dc.selectPen(Pen::cosmetic(int(PenStyle::Null), 0));
  std::vector<uint8_t> scratch(size_t(1920) * 1080 * 4);
  std::vector<Row> rows;
  struct Shape {
    std::string name;
    std::vector<Point> pts;
    FillMode mode;
  };
  std::vector<Shape> shapes;
  // A 64-cornered star across most of the screen, in both modes.
  std::vector<Point> star;
  for (int k = 0; k < 64; ++k) {
    const double a = 2 * std::numbers::pi * k * 29 / 64;
    star.push_back({int32_t(960 + 500 * std::cos(a)), int32_t(540 + 500 * std::sin(a))});
  }
  shapes.push_back({"star 64 corners, alternate", star, FillMode::Alternate});
  shapes.push_back({"star 64 corners, winding", star, FillMode::Winding});
  shapes.push_back({"triangle 64x64", {{100, 100}, {164, 110}, {120, 164}}, FillMode::Alternate});
  shapes.push_back(
      {"disc 400 corners r 300",
       [] {
         std::vector<Point> d;
         for (int k = 0; k < 400; ++k) {
           const double a = 2 * std::numbers::pi * k / 400;
           d.push_back({int32_t(960 + 300 * std::cos(a)), int32_t(540 + 300 * std::sin(a))});
         }
         return d;
       }(),
       FillMode::Alternate});
  // The baseline sets the same runs of pixels with memset, one call each.
  for (const Shape& shape : shapes) {
    const auto runs = paintedRuns(shape.pts, shape.mode, 1920, 1080);
    size_t pixels = 0;
    for (const auto& run : runs)
      pixels += run.second;
    dc.setFillMode(shape.mode);
    const auto [t, base] = paired([&] { polygon(dc, shape.pts); },
                                  [&] {
                                    for (const auto& [at, n] : runs)
                                      std::memset(scratch.data() + at * 4, 0x5A, n * 4);
                                  },
                                  budget);
    char name[96];
    std::snprintf(name, sizeof name, "%s, %zu px in %zu runs", shape.name.c_str(), pixels,
                  runs.size());
    rows.push_back({name, t, base, 0});
  }
  printRows("polygon fill vs memset of its runs", rows);
}

void runGlyphs(double budget) {
  auto display = Display::trueColor();
  // Monochrome 8x16 glyphs side by side in a strip, gathered into a
  // monochrome scratch line (copy or OR, as glyph text does), then the line
  // put on the picture in the text colour (transparent text).
  auto strip = Surface::createMonochrome(8 * 96, 16);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 8 * 96; ++x)
      strip->setRawAt(x, y, ((x * 7 + y * 3) % 5) == 0);
  DeviceContext stripDc(display), lineDc(display), screen(display);
  stripDc.selectBitmap(strip);
  lineDc.selectBitmap(Surface::createMonochrome(1920, 16));
  screen.selectBitmap(Surface::createDevice(*display, 1920, 1080));
  screen.setTextColor(rgb(0, 0, 0));
  screen.setBkColor(rgb(255, 255, 255));
  screen.selectBrush(Brush::solid(rgb(0, 0, 0)));
  constexpr int kGlyphs = 200;
  const double gather = fastest(
      [&] {
        for (int i = 0; i < kGlyphs; ++i)
          bitBlt(lineDc, i * 8 % 1600, 0, 8, 16, &stripDc, (i % 96) * 8, 0,
                 i % 2 ? kSrcCopy : kSrcPaint);
      },
      budget);
  // A line of 100 glyphs composed with the mask operation of transparent
  // glyph text: pattern (text colour) where the line is set, else the
  // destination.
  const double compose =
      fastest([&] { bitBlt(screen, 10, 100, 800, 16, &lineDc, 0, 0, 0x00B8074A); }, budget);
  auto font = [] {
    LogFont lf;
    lf.faceName = "DejaVu Sans Mono";
    lf.height = 16;
    lf.width = 8;
    lf.quality = kNonAntialiasedQuality;
    lf.pitchAndFamily = kFixedPitch;
    return Font::create(lf);
  }();
  screen.selectFont(font);
  screen.setBkMode(BkMode::Transparent);
  std::string line;
  for (int i = 0; i < 100; ++i)
    line += char(33 + (i * 7) % 90);
  const auto text = std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size());
  const double textTime = fastest([&] { textOut(screen, 10, 200, text); }, budget);
  screen.setBkMode(BkMode::Opaque);
  const double opaqueTime = fastest([&] { textOut(screen, 10, 240, text); }, budget);
  std::printf("\n[8x16 cached glyphs]                    million glyphs/s   goal\n");
  std::printf("%-40s %10.2f %9.2f\n", "gather from strip (copy/OR)", kGlyphs / gather / 1e6, 2.0);
  std::printf("%-40s %10.2f %9.2f\n", "gather + compose lines of 100",
              1 / (gather / kGlyphs + compose / 100) / 1e6, 2.0);
  std::printf("%-40s %10.2f %9.2f\n", "text output, transparent", 100 / textTime / 1e6, 2.0);
  std::printf("%-40s %10.2f %9.2f\n", "text output, opaque", 100 / opaqueTime / 1e6, 2.0);
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  const double budget = quick ? 0.05 : 0.5;
  runPolygons(budget);
  runGlyphs(budget);
  return 0;
}
