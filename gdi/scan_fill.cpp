#include "gdi/scan_fill.h"

#include <algorithm>
#include <cmath>

#include "gdi/transfer_rows.h"

namespace zel::gdi {
namespace {

__extension__ typedef __int128 Wide;

// Far beyond any surface, small enough that products of two coordinates and
// a grid factor stay inside 128 bits.
constexpr double kFixLimit = double(int64_t(1) << 40);

int64_t floorDiv(Wide num, Wide den) {
  Wide q = num / den;
  if (num % den != 0 && ((num < 0) != (den < 0))) --q;
  return int64_t(q);
}

int64_t ceilDiv(Wide num, Wide den) {
  return -floorDiv(-num, den);
}

// A non-horizontal edge, top end first; `dir` is +1 for an edge running
// downwards and -1 for one running upwards.
struct Edge {
  int64_t x0, y0, x1, y1;
  int dir;
};

// An edge crossing the sample lines of successive pixel rows. The crossing
// column (the first pixel column at or right of the exact crossing) steps
// from row to row with a remainder, so no row needs a division.
struct ActiveEdge {
  int64_t x;             // crossing column on the current row
  int64_t rem;           // x * den - exact numerator, in 0..den-1
  int64_t den;           // (y1 - y0) * kFixOne
  int64_t stepQ, stepR;  // per row: floor and remainder of the numerator step
  int64_t endY;          // grid row of the lower end (excluded)
  int dir;

  ActiveEdge(const Edge& e, int64_t sample) : den((e.y1 - e.y0) * kFixOne), endY(e.y1), dir(e.dir) {
    const Wide dy = e.y1 - e.y0;
    const Wide num = Wide(e.x0) * dy + Wide(sample - e.y0) * (e.x1 - e.x0);
    x = ceilDiv(num, Wide(den));
    rem = int64_t(Wide(x) * den - num);
    const int64_t step = (e.x1 - e.x0) * kFixOne;
    stepQ = int64_t(floorDiv(step, den));
    stepR = step - stepQ * den;
  }
  // Without a branch: whether the remainder borrows is as good as random.
  void advance() {
    rem -= stepR;
    const int64_t borrow = rem >> 63;  // -1 when it went below 0
    x += stepQ - borrow;
    rem += den & borrow;
  }
};

// The first pixel row whose sample line lies at or below grid row y.
int64_t firstRowAtOrBelow(int64_t y) {
  return ceilDiv(y, kFixOne);
}

std::vector<Edge> edgesOf(const Figures& figures) {
  std::vector<Edge> edges;
  edges.reserve(figures.points.size());
  size_t start = 0;
  for (size_t size : figures.sizes) {
    for (size_t k = 0; k < size; ++k) {
      const FixPoint a = figures.points[start + k];
      const FixPoint b = figures.points[start + (k + 1) % size];
      if (a.y == b.y) continue;
      if (a.y < b.y) {
        edges.push_back(Edge{a.x, a.y, b.x, b.y, 1});
      } else {
        edges.push_back(Edge{b.x, b.y, a.x, a.y, -1});
      }
    }
    start += size;
  }
  return edges;
}

}  // namespace

FixPoint toFix(double x, double y) {
  const auto one = [](double v) {
    if (!(v == v)) return int64_t(0);  // NaN
    return int64_t(std::floor(std::clamp(v * double(kFixOne), -kFixLimit, kFixLimit) + 0.5));
  };
  return FixPoint{one(x), one(y)};
}

Point toPixel(FixPoint p) {
  const auto one = [](int64_t v) {
    return Rect::clamp32(floorDiv(Wide(v) + kFixOne / 2, kFixOne));
  };
  return Point{one(p.x), one(p.y)};
}

void Figures::add(std::span<const FixPoint> figure) {
  if (figure.empty()) return;
  points.insert(points.end(), figure.begin(), figure.end());
  sizes.push_back(figure.size());
}

void fillFigures(DeviceContext& dc, const RealizedBrush& brush, int mixMode, FillMode mode,
                 const Figures& figures) {
  if (brush.hollow()) return;
  std::vector<Edge> edges = edgesOf(figures);
  if (edges.empty()) return;
  const Rect clip = dc.clipBox();
  if (clip.empty()) return;
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  int64_t bottomFix = INT64_MIN;
  for (const Edge& e : edges)
    bottomFix = std::max(bottomFix, e.y1);
  const int64_t top = std::max<int64_t>(firstRowAtOrBelow(edges.front().y0), clip.top);
  const int64_t bottom = std::min<int64_t>(firstRowAtOrBelow(bottomFix), clip.bottom);
  if (top >= bottom) return;

  const bool winding = mode == FillMode::Winding;
  const int32_t n = int32_t(clip.width());
  RowOp op(rop2Index(mixMode), &brush, n);
  DestRows rows(dc.surface(), clip.left, n);
  std::vector<ActiveEdge> active;
  size_t next = 0;
  for (int64_t y = top; y < bottom; ++y) {
    const int64_t sample = y * kFixOne;
    // Edges end at their lower end; the rest step to this row.
    size_t kept = 0;
    for (size_t i = 0; i < active.size(); ++i) {
      ActiveEdge& e = active[i];
      if (e.endY <= sample) continue;
      e.advance();
      if (kept != i) active[kept] = e;
      ++kept;
    }
    active.erase(active.begin() + ptrdiff_t(kept), active.end());
    while (next < edges.size() && edges[next].y0 <= sample) {
      if (edges[next].y1 > sample) active.emplace_back(edges[next], sample);
      ++next;
    }
    if (active.size() < 2) {
      if (active.empty() && next == edges.size()) break;
      continue;
    }
    // Crossings keep their order from row to row except where edges cross,
    // so an insertion sort does little work.
    for (size_t i = 1; i < active.size(); ++i) {
      for (size_t j = i; j > 0 && active[j].x < active[j - 1].x; --j)
        std::swap(active[j], active[j - 1]);
    }
    const int32_t yy = int32_t(y);
    uint32_t* dp = nullptr;
    int wind = 0;
    int64_t from = 0;
    bool open = false;
    // Neighbouring inside intervals are merged so that each pixel is painted
    // once; closed figures leave every row balanced.
    for (const ActiveEdge& c : active) {
      wind += winding ? c.dir : 1;
      const bool inside = winding ? wind != 0 : (wind & 1) != 0;
      if (inside == open) continue;
      open = inside;
      if (inside) {
        from = c.x;
        continue;
      }
      const int64_t l = std::max<int64_t>(from, clip.left);
      const int64_t r = std::min<int64_t>(c.x, clip.right);
      if (l >= r) continue;
      if (!dp) dp = rows.load(yy);
      op.apply(dp + (l - clip.left), nullptr, yy, int32_t(l), int32_t(r - l));
    }
    if (dp) rows.store(yy);
  }
}

}  // namespace zel::gdi
