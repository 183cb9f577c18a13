// Where the picture of the remote screen sits in the screen window: the
// client rectangle inside the 4-pixel frame band, the view origin (the remote
// pixel shown at the client's top-left), and how dragging and autoscrolling
// move it. Pure functions of sizes and positions, shared by the session and
// the window.
#pragma once

#include <cstdint>

#include "gdi/geometry.h"

namespace zel::remoteview {

inline constexpr int32_t kFrameBand = 4;
// Thickness of a scroll bar; the autoscroll zones reach this far (plus the
// band) into the client area.
inline constexpr int32_t kScrollBarThickness = 16;

struct Size {
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// The client rectangle of a window of `window` size. Without a session it is
// inset by the frame band. With one: the whole window when super-maximized
// on a local screen of the remote size; otherwise, per direction, a remote
// screen smaller than the window is centred at its own size, a larger one
// gets the window inset by the band.
gdi::Rect clientRect(Size window, bool session, bool superMaximized, Size remote, Size localScreen);

// The origin after a size change: per direction -(client - remote) / 2 when
// the remote screen is smaller than the client area (centred), else 0.
gdi::Point centredOrigin(Size client, Size remote);

// The origin kept within 0 .. remote - client per direction (directions where
// the remote screen is not larger keep their value).
gdi::Point clampOrigin(gdi::Point origin, Size client, Size remote);

// Sides beyond which more of the remote screen lies.
struct ScrollEdges {
  bool left = false, top = false, right = false, bottom = false;
  friend bool operator==(const ScrollEdges&, const ScrollEdges&) = default;
};
ScrollEdges scrollEdges(gdi::Point origin, Size client, Size remote);

// The origin while dragging: per direction where the remote screen is larger
// than the client area, (start pointer - pointer) x 3 + start origin, kept in
// range, and 0 when below 4.
gdi::Point dragOrigin(gdi::Point startOrigin, gdi::Point startPointer, gdi::Point pointer,
                      Size client, Size remote);

// Cursor groups shown while autoscrolling.
enum class ScrollCursor : int { None = 0, Up = 216, Left = 217, Right = 218, Down = 219 };

struct AutoscrollStep {
  bool inZone = false;  // the pointer lies in the zone of a side that can scroll
  gdi::Point origin;    // the origin after the step
  ScrollCursor cursor = ScrollCursor::None;
};

// One autoscroll step for a pointer at `pointer` (client coordinates; the
// zones reach kFrameBand outside the client area).
AutoscrollStep autoscrollStep(gdi::Point pointer, gdi::Point origin, Size client, Size remote);

}  // namespace zel::remoteview
