#include "gdi/bezier.h"

#include <algorithm>
#include <cmath>

namespace zel::gdi {

int bezierSteps(FixPoint p0, FixPoint p1, FixPoint p2, FixPoint p3) {
  // For a cubic, uniform steps of 1/n keep the chords within
  // (3 / 4) * max |second difference| / n^2 of the curve.
  const auto second = [](FixPoint a, FixPoint b, FixPoint c) {
    const double dx = double(a.x) - 2.0 * double(b.x) + double(c.x);
    const double dy = double(a.y) - 2.0 * double(b.y) + double(c.y);
    return std::sqrt(dx * dx + dy * dy);
  };
  const double d = std::max(second(p0, p1, p2), second(p1, p2, p3));
  constexpr double kTolerance = double(kFixOne) / 4;
  const double n = std::ceil(std::sqrt(0.75 * d / kTolerance));
  if (!(n >= 1)) return 1;
  return int(std::min<double>(n, kMaxBezierSteps));
}

void flattenBezier(FixPoint p0, FixPoint p1, FixPoint p2, FixPoint p3, std::vector<FixPoint>* out) {
  const int n = bezierSteps(p0, p1, p2, p3);
  for (int i = 1; i < n; ++i) {
    const double t = double(i) / n, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    const double x = a * double(p0.x) + b * double(p1.x) + c * double(p2.x) + d * double(p3.x);
    const double y = a * double(p0.y) + b * double(p1.y) + c * double(p2.y) + d * double(p3.y);
    const FixPoint q = toFix(x / double(kFixOne), y / double(kFixOne));
    if (out->empty() || !(q == out->back())) out->push_back(q);
  }
  if (out->empty() || !(p3 == out->back())) out->push_back(p3);
}

}  // namespace zel::gdi
