// Fields that many drawing orders share: the clip rectangle and lists of
// points, read from the order's bytes for one pass.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "gdi/device_context.h"
#include "remoteview/caches/dib_slots.h"
#include "remoteview/stream/handler_table.h"

namespace zel::remoteview {

// Selects the order's clip rectangle at `at` (none when its left and right
// are -1), reduced by the pass's shift.
inline void clipToOrder(gdi::DeviceContext& dc, const OrderBytes& o, size_t at,
                        const DrawPass& pass) {
  applyOrderClip(dc, o.i16(at), o.i16(at + 2), o.i16(at + 4), o.i16(at + 6), pass.shift);
}

// The points (i16 x, i16 y) at `at` that the order holds, at most `count`
// and `limit`, reduced by the pass's shift.
inline std::vector<gdi::Point> orderPoints(const OrderBytes& o, size_t at, size_t count,
                                           size_t limit, const DrawPass& pass) {
  count = std::min({count, limit, o.from(at).size() / 4});
  std::vector<gdi::Point> points(count);
  for (size_t k = 0; k < count; ++k) {
    points[k] = gdi::Point{o.i16(at + 4 * k) - pass.shift.x, o.i16(at + 4 * k + 2) - pass.shift.y};
  }
  return points;
}

}  // namespace zel::remoteview
