#include "remoteview/surface/view_scale.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zel::remoteview {
namespace {

ScaleRatio reduced(int64_t view, int64_t remote) {
  if (view <= 0 || remote <= 0) return ScaleRatio{0, 1};
  const int64_t d = std::gcd(view, remote);
  return ScaleRatio{int32_t(view / d), int32_t(remote / d)};
}

int64_t divFloor(int64_t a, int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int64_t divCeil(int64_t a, int64_t b) {
  return -divFloor(-a, b);
}

int32_t clamped(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

ScaleRatio eighths(int32_t scale) {
  return reduced(scale, 8);
}

ViewScale scaleFor(int32_t mode, Size room, Size remote, double devicePixelRatio) {
  if (mode == kScaleFit) {
    if (remote.width <= 0 || remote.height <= 0) return ViewScale{};
    const int64_t w = std::max(room.width, 1);
    const int64_t h = std::max(room.height, 1);
    // The direction that fills first sets the ratio for both.
    const ScaleRatio r = w * remote.height <= h * remote.width ? reduced(w, remote.width)
                                                               : reduced(h, remote.height);
    return ViewScale{r, r};
  }
  // Device pixels per window pixel, in eighths (1 on an ordinary screen).
  const double dpr = std::isfinite(devicePixelRatio) ? devicePixelRatio : 1.0;
  const auto device = int64_t(std::lround(std::clamp(dpr, 0.125, 16.0) * 8));
  const ScaleRatio r = reduced(std::max(mode, 0), device);
  return ViewScale{r, r};
}

int32_t toRemote(int32_t windowPixels, const ScaleRatio& r) {
  if (r.view <= 0) return 0;
  return clamped(divFloor(int64_t(windowPixels) * r.remote, r.view));
}

int32_t toRemoteCeil(int32_t windowPixels, const ScaleRatio& r) {
  if (r.view <= 0) return 0;
  return clamped(divCeil(int64_t(windowPixels) * r.remote, r.view));
}

int32_t toWindow(int32_t remotePixels, const ScaleRatio& r) {
  return clamped(divFloor(int64_t(remotePixels) * r.view, std::max(r.remote, 1)));
}

int32_t toWindowCeil(int32_t remotePixels, const ScaleRatio& r) {
  return clamped(divCeil(int64_t(remotePixels) * r.view, std::max(r.remote, 1)));
}

Size scaledSize(Size remote, const ViewScale& scale) {
  return Size{toWindowCeil(remote.width, scale.x), toWindowCeil(remote.height, scale.y)};
}

std::optional<gdi::Point> windowToRemote(gdi::Point client, gdi::Point viewOrigin,
                                         const ViewScale& scale) {
  if (scale.x.view <= 0 || scale.y.view <= 0) return std::nullopt;
  const int64_t x = int64_t(client.x) + viewOrigin.x;
  const int64_t y = int64_t(client.y) + viewOrigin.y;
  // Truncated like the integer division of the rule for scales in eighths.
  return gdi::Point{clamped(x * scale.x.remote / scale.x.view),
                    clamped(y * scale.y.remote / scale.y.view)};
}

gdi::Rect remoteToWindowRect(const gdi::Rect& remote, gdi::Point viewOrigin,
                             const ViewScale& scale) {
  // One pixel more on each side: a filtered scale reads the neighbours.
  const int32_t grow = scale.unit() ? 0 : 1;
  return gdi::Rect{toWindow(remote.left, scale.x) - viewOrigin.x - grow,
                   toWindow(remote.top, scale.y) - viewOrigin.y - grow,
                   toWindowCeil(remote.right, scale.x) - viewOrigin.x + grow,
                   toWindowCeil(remote.bottom, scale.y) - viewOrigin.y + grow};
}

}  // namespace zel::remoteview
