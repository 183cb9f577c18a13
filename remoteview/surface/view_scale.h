// How the picture of the remote screen is scaled in the screen window: a
// ratio of window pixels to remote pixels per direction, the operator's
// scale mode (1:1, fit to the window keeping the aspect ratio, or a fixed
// step in eighths) turned into such a ratio for a window and a local screen
// of a given device pixel ratio, and the conversions between window and
// remote pixels. Pure functions, shared by the session, the window and the
// input forwarders.
#pragma once

#include <cstdint>
#include <optional>

#include "gdi/geometry.h"
#include "remoteview/surface/view_geometry.h"

namespace zel::remoteview {

// `view` window pixels show `remote` remote pixels (both positive, reduced;
// a zero `view` is a scale that shows nothing).
struct ScaleRatio {
  int32_t view = 1;
  int32_t remote = 1;
  bool unit() const { return view == remote; }
  friend bool operator==(const ScaleRatio&, const ScaleRatio&) = default;
};

struct ViewScale {
  ScaleRatio x;
  ScaleRatio y;
  bool unit() const { return x.unit() && y.unit(); }
  friend bool operator==(const ViewScale&, const ViewScale&) = default;
};

// A scale given in eighths (8: one remote pixel per window pixel).
ScaleRatio eighths(int32_t scale);

// The operator's choice: 0 fits the remote screen into the window keeping
// its aspect ratio; any other value is a scale in eighths (8 is 1:1).
inline constexpr int32_t kScaleFit = 0;
inline constexpr int32_t kScaleOneToOne = 8;
// The fixed steps offered besides 1:1 and fit, in eighths.
inline constexpr int32_t kScaleSteps[] = {2, 4, 6, 8, 12, 16};
// Whether `mode` is one the viewer offers (fit, or a step).
constexpr bool knownScaleMode(int32_t mode) {
  if (mode == kScaleFit) return true;
  for (const int32_t step : kScaleSteps)
    if (step == mode) return true;
  return false;
}

// The ratio for `mode` in window pixels of a window whose picture may take
// `room` (window pixels), on a screen of `devicePixelRatio` (1 at 1:1 means
// one remote pixel per device pixel, so a high-DPI screen shows the remote
// screen sharp). Fit never scales to nothing: each direction shows at least
// one window pixel.
ViewScale scaleFor(int32_t mode, Size room, Size remote, double devicePixelRatio);

// The remote screen's size in window pixels at `scale` (rounded up).
Size scaledSize(Size remote, const ViewScale& scale);

// Window pixels to remote pixels: `extent` x remote / view, rounded down
// (or up) for sizes.
int32_t toRemote(int32_t windowPixels, const ScaleRatio& r);
int32_t toRemoteCeil(int32_t windowPixels, const ScaleRatio& r);
// Remote pixels to window pixels, rounded down (or up).
int32_t toWindow(int32_t remotePixels, const ScaleRatio& r);
int32_t toWindowCeil(int32_t remotePixels, const ScaleRatio& r);

// A pointer at `client` (window pixels from the picture's top-left corner)
// in remote-screen pixels: the view origin (window pixels) added, then
// x × 8 / horizontal scale and y × 8 / vertical scale for scales in eighths
// (the same with the ratio for other scales). nullopt for a zero scale.
std::optional<gdi::Point> windowToRemote(gdi::Point client, gdi::Point viewOrigin,
                                         const ViewScale& scale);

// The window rectangle (client coordinates) that shows the remote rectangle
// `remote` when the picture's top-left corner shows window pixel
// `viewOrigin`: rounded outwards, so that it covers every window pixel a
// filtered scale reads the rectangle for.
gdi::Rect remoteToWindowRect(const gdi::Rect& remote, gdi::Point viewOrigin,
                             const ViewScale& scale);

}  // namespace zel::remoteview
