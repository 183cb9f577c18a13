// Synthetic order streams dominated by one kind of drawing, for measuring
// the view: glyph text (monochrome or coverage glyphs), lines and spans, and
// full-screen pattern fills. Each is a set-up part (screen size, fonts,
// brushes, bitmaps) and a work part of `count` drawing orders.
#pragma once

#include <cstdint>

#include "refagent/scene/order_recording.h"

namespace zel::refagent::scene {

struct DrawingStream {
  OrderRecording setUp;
  OrderRecording work;
  // What the work draws, for rates: glyphs of glyph text, line orders of
  // the line stream, fills of the pattern fills.
  uint64_t items = 0;
};

// Strings of `glyphsPerString` glyphs of an 8 x 16 font, transparent and
// opaque, at changing places.
DrawingStream glyphTextStream(uint32_t count, uint32_t glyphsPerString, bool coverage,
                              int16_t width, int16_t height);
// Polylines in the dashed and solid pen styles, horizontal lines and spans.
DrawingStream lineStream(uint32_t count, int16_t width, int16_t height);
// Pattern fills of the whole screen with a hatched, a device-bitmap and a
// DIB pattern brush in turn.
DrawingStream patternFillStream(uint32_t count, int16_t width, int16_t height);

}  // namespace zel::refagent::scene
