// Geometric pens: the outline is widened into pieces (one rectangle per
// segment, the end caps and the joins), all turned the same way round, and the
// pieces are filled together in winding mode with the pen's brush by the fill
// convention of scan_fill.h, so every covered pixel is painted exactly once.
// This is the platform's own description of a geometric wide line: the path
// widened with its joins and end caps, then filled with the brush.
//
// End caps: flat ends at the end point, square ends half the width beyond it,
// round ends add a disc of the pen's width. Joins: round adds a disc at the
// vertex, bevel the triangle closing the outer corner, miter extends the two
// outer edges to their meeting point unless the miter would be longer than
// kMiterLimit times the pen width, when it bevels. Discs are polygons within
// 1/32 pixel of the circle (how closely the platform follows its circles is not
// written down). Styled pens break the line into dashes first, the style
// restarting with each figure; each dash has end caps. The lengths of the
// basic styles of geometric pens are not written down anywhere reachable:
// dashes are 3 widths, dots and gaps 1 width.
#pragma once

#include <span>
#include <vector>

#include "gdi/device_context.h"
#include "gdi/stroke.h"

namespace zel::gdi {

// The device context's default miter limit: the longest miter, from the inner
// to the outer corner, as a multiple of the pen width.
inline constexpr double kMiterLimit = 10.0;

// Most dashes one stroke is cut into; a longer pattern stops there so that a
// tiny pattern along a huge line cannot stall drawing.
inline constexpr size_t kMaxDashes = size_t(1) << 18;

// Most polygon edges one stroke is widened into; pieces beyond are dropped.
// Pieces that cannot reach the clip box do not count, and a piece holding the
// whole clip box ends the widening (the box is then simply filled), so only
// pathological strokes come near it.
inline constexpr size_t kMaxStrokeEdges = size_t(1) << 20;

// Dash and gap lengths, in pixels, of a geometric pen's style: the user style
// array for UserStyle, the basic styles scaled by the pen width, empty for a
// solid line.
std::vector<double> geometricDashes(const Pen& pen);

bool strokeWide(DeviceContext& dc, const Pen& pen, std::span<const StrokeFigure> figures);

}  // namespace zel::gdi
