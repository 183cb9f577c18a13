// Turning the session's pictures into Qt ones: a pointer shape into a real
// cursor, and a part of a surface into an image.
#pragma once

#include <QCursor>
#include <QImage>

#include "gdi/surface.h"
#include "remoteview/surface/cursor_shape.h"

namespace zel::remoteview {

// The cursor for a shape; the standard arrow for none.
QCursor cursorFor(const CursorShape* shape);

// The pixels of `rect` (clipped to the surface) as an RGB image.
QImage imageOf(const gdi::Surface& surface, const gdi::Rect& rect);
// The same pixels without copying them when the surface holds 32-bit RGB
// rows top-down: the image then reads the surface's memory and is valid
// only while nothing draws on the surface or frees it (painting holds the
// drawing mutex); a copy (imageOf) otherwise.
QImage borrowedImageOf(const gdi::Surface& surface, const gdi::Rect& rect);

}  // namespace zel::remoteview
