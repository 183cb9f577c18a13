// Transfers onto monochrome surfaces worked on eight pixels at a time: the
// raster operations are bitwise, so one byte of packed pixels goes through a
// row kernel like one pixel of a colour surface. Glyph text gathers its
// glyphs this way, many small transfers between monochrome bitmaps.
#pragma once

#include <cstdint>

#include "gdi/realized_brush.h"
#include "gdi/rop3.h"
#include "gdi/surface.h"

namespace zel::gdi {

// Applies operation `index` to the rectangle r of the monochrome surface d,
// with source pixels from the monochrome surface s (null when the operation
// takes none) at an offset of (-dx, -dy) and the pattern of `brush` (null when
// it takes none). r must lie inside d and, shifted, inside s. Overlapping
// rectangles of one surface are handled.
void monoTransfer(Surface& d, const Rect& r, const Surface* s, int64_t dx, int64_t dy,
                  uint8_t index, const RealizedBrush* brush);

}  // namespace zel::gdi
