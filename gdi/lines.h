// Lines drawn with the cosmetic pen of a device context.
//
// A line from a to b lights one pixel per step along its longer axis, from a
// up to but not including b; the other coordinate is the exact value rounded
// to nearest. Where the line passes exactly half-way between two pixels the
// diamond rule of the platform's cosmetic lines decides: of two pixels one
// above the other the upper one is lit, of two side by side the left one, so
// a line and its reverse light the same pixels apart from their end points. Styled pens repeat
// their dash pattern one unit per lit pixel, and the pattern continues from one segment of a
// polyline into the next. Gaps draw in the background colour in opaque background mode and are
// skipped in transparent mode. Every pixel combines with the destination by the mix mode. Only
// pixels inside the clip box are touched, however far outside the end points lie.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gdi/device_context.h"

namespace zel::gdi {

// The dash pattern of a basic cosmetic style, in pixels, dashes and gaps
// alternating from a dash; empty for solid styles.
std::span<const uint32_t> cosmeticDashes(PenStyle style);
// The dash pattern a cosmetic pen draws with: its basic style's, one pixel on
// and one off for Alternate, the style array of UserStyle (an odd-length
// array repeats once more, so that its second turn starts with a gap).
std::vector<uint32_t> cosmeticDashes(const Pen& pen);

// Moves the current position to `to`; in an open path bracket it also starts
// a new figure there. Returns the previous position.
Point moveTo(DeviceContext& dc, Point to);

// Draws from the current position to `to` (or adds the line to the open
// path) and moves the current position there. The dash pattern starts
// afresh. Geometric pens draw as stroke.h describes.
bool lineTo(DeviceContext& dc, Point to);

// Draws the connected segments through `points` (or adds them to the open
// path as a new figure), leaving the current position alone. Fails for fewer
// than two points.
bool polyline(DeviceContext& dc, std::span<const Point> points);

// The cosmetic line drawing behind lineTo and polyline: one-pixel lines
// through `points` with the pen's colour and dash pattern, the pattern
// running on from segment to segment.
void cosmeticPolyline(DeviceContext& dc, const Pen& pen, std::span<const Point> points);

}  // namespace zel::gdi
