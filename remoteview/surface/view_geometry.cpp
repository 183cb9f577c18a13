#include "remoteview/surface/view_geometry.h"

#include <algorithm>

namespace zel::remoteview {
namespace {

// One direction of the client rectangle: offset and extent.
struct Span {
  int32_t start = 0;
  int32_t extent = 0;
};

Span clientSpan(int32_t window, int32_t remote) {
  if (remote < window) return Span{(window - remote) / 2, remote};
  return Span{kFrameBand, std::max(window - 2 * kFrameBand, 0)};
}

int32_t centred(int32_t client, int32_t remote) {
  return remote < client ? -(client - remote) / 2 : 0;
}

int32_t clampAxis(int32_t value, int32_t client, int32_t remote) {
  if (remote <= client) return value;
  return std::clamp(value, 0, remote - client);
}

}  // namespace

gdi::Rect clientRect(Size window, bool session, bool superMaximized, Size remote,
                     Size localScreen) {
  if (!session) {
    return gdi::Rect{kFrameBand, kFrameBand, std::max(window.width - kFrameBand, kFrameBand),
                     std::max(window.height - kFrameBand, kFrameBand)};
  }
  if (superMaximized && localScreen == remote) return gdi::Rect{0, 0, window.width, window.height};
  const Span x = clientSpan(window.width, remote.width);
  const Span y = clientSpan(window.height, remote.height);
  return gdi::Rect{x.start, y.start, x.start + x.extent, y.start + y.extent};
}

gdi::Point centredOrigin(Size client, Size remote) {
  return gdi::Point{centred(client.width, remote.width), centred(client.height, remote.height)};
}

gdi::Point clampOrigin(gdi::Point origin, Size client, Size remote) {
  return gdi::Point{clampAxis(origin.x, client.width, remote.width),
                    clampAxis(origin.y, client.height, remote.height)};
}

ScrollEdges scrollEdges(gdi::Point origin, Size client, Size remote) {
  return ScrollEdges{origin.x > 0, origin.y > 0, origin.x + client.width < remote.width,
                     origin.y + client.height < remote.height};
}

gdi::Point dragOrigin(gdi::Point startOrigin, gdi::Point startPointer, gdi::Point pointer,
                      Size client, Size remote) {
  auto axis = [](int32_t origin, int32_t start, int32_t now, int32_t clientExtent,
                 int32_t remoteExtent) {
    if (remoteExtent <= clientExtent) return origin;
    const int64_t moved = (int64_t(start) - now) * 3 + origin;
    const int32_t kept = int32_t(std::clamp<int64_t>(moved, 0, remoteExtent - clientExtent));
    return kept < 4 ? 0 : kept;
  };
  return gdi::Point{axis(startOrigin.x, startPointer.x, pointer.x, client.width, remote.width),
                    axis(startOrigin.y, startPointer.y, pointer.y, client.height, remote.height)};
}

AutoscrollStep autoscrollStep(gdi::Point pointer, gdi::Point origin, Size client, Size remote) {
  AutoscrollStep step;
  step.origin = origin;
  const ScrollEdges edges = scrollEdges(origin, client, remote);
  const int32_t inner = kScrollBarThickness + kFrameBand;  // zone depth inside the client
  const int32_t depth = inner + kFrameBand;                // whole zone depth
  const bool withinX = pointer.x >= -kFrameBand && pointer.x < client.width + kFrameBand;
  const bool withinY = pointer.y >= -kFrameBand && pointer.y < client.height + kFrameBand;
  if (!withinX || !withinY) return step;
  // How far the pointer lies inside each zone, counted from its inner edge.
  const int32_t left = inner - pointer.x;
  const int32_t right = pointer.x - (client.width - 1 - inner);
  const int32_t top = inner - pointer.y;
  const int32_t bottom = pointer.y - (client.height - 1 - inner);
  gdi::Point moved = origin;
  if (edges.left && left > 0) {
    moved.x -= std::min(left, depth);
    step.cursor = ScrollCursor::Left;
  } else if (edges.right && right > 0) {
    moved.x += std::min(right, depth);
    step.cursor = ScrollCursor::Right;
  }
  if (edges.top && top > 0) {
    moved.y -= std::min(top, depth);
    step.cursor = ScrollCursor::Up;
  } else if (edges.bottom && bottom > 0) {
    moved.y += std::min(bottom, depth);
    step.cursor = ScrollCursor::Down;
  }
  step.inZone = step.cursor != ScrollCursor::None;
  if (step.inZone) step.origin = clampOrigin(moved, client, remote);
  return step;
}

}  // namespace zel::remoteview
