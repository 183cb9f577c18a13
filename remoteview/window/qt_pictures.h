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

}  // namespace zel::remoteview
