// The frame's place on the desktop, as the registry keeps it ("x", "y",
// "width", "height" hold the left, top, right and bottom edges).
//
// The edges are those of the frame's own area, without the decorations the
// window manager adds: they are read and written alike (Qt's geometry()),
// because the decorations' size is not known before the window is shown and
// mixing the two made a frame grow by its decorations at every start.
#pragma once

#include <QRect>
#include <cstdint>

#include "viewer/container_settings.h"

class QWidget;

namespace zel::viewer {

// Edges of `area` as stored.
FramePlacement framePlacementOf(const QRect& area, uint32_t showState);
// The area the stored edges give, at least `minimum` large; an empty rect
// without stored edges.
QRect frameAreaOf(const FramePlacement& placement, QSize minimum);

}  // namespace zel::viewer
