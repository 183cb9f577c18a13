// Windows of the agent's desktop drawn with the drawing and text orders:
// lines in every pen style, horizontal lines and spans, extended pens along
// paths with curves; polygons in both fill modes and filled paths; hatched,
// device-bitmap and DIB pattern fills with pattern origins, masked,
// transparent and alpha-blended copies; text in the console's own fonts and
// in glyph fonts, monochrome and coverage.
#pragma once

#include <cstdint>

#include "refagent/scene/order_writer.h"

namespace zel::refagent::scene {

// Each window's size; the four stand side by side, kDrawingWindowGap apart.
inline constexpr int16_t kDrawingWindowWidth = 156;
inline constexpr int16_t kDrawingWindowHeight = 120;
inline constexpr int16_t kDrawingWindowGap = 8;

struct DrawingWindowsOptions {
  int16_t x = 0, y = 0;  // top-left corner of the first window
  // Text in the console's fonts (their glyph shapes depend on the fonts a
  // console has, so pictures meant to be compared leave it out).
  bool localFonts = true;
};

Orders drawingWindows(const DrawingWindowsOptions& options);

}  // namespace zel::refagent::scene
