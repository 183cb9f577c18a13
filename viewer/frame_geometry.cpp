#include "viewer/frame_geometry.h"

#include <algorithm>

namespace zel::viewer {

FramePlacement framePlacementOf(const QRect& area, uint32_t showState) {
  FramePlacement placement;
  placement.showState = showState;
  placement.rectangle = std::array<int32_t, 4>{area.left(), area.top(), area.left() + area.width(),
                                               area.top() + area.height()};
  return placement;
}

QRect frameAreaOf(const FramePlacement& placement, QSize minimum) {
  if (!placement.rectangle) return {};
  const auto& r = *placement.rectangle;
  return QRect(r[0], r[1], std::max(r[2] - r[0], minimum.width()),
               std::max(r[3] - r[1], minimum.height()));
}

}  // namespace zel::viewer
