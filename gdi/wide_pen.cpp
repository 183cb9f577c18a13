#include "gdi/wide_pen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zel::gdi {
namespace {

struct Vec {
  double x = 0, y = 0;
  Vec operator+(Vec o) const { return {x + o.x, y + o.y}; }
  Vec operator-(Vec o) const { return {x - o.x, y - o.y}; }
  Vec operator*(double k) const { return {x * k, y * k}; }
};

double dot(Vec a, Vec b) {
  return a.x * b.x + a.y * b.y;
}
double cross(Vec a, Vec b) {
  return a.x * b.y - a.y * b.x;
}
double length(Vec a) {
  return std::sqrt(dot(a, a));
}
Vec unit(Vec a) {
  return a * (1.0 / length(a));
}
// The left-hand normal of a unit direction.
Vec normal(Vec d) {
  return {-d.y, d.x};
}

// A polyline in pixels with consecutive duplicates removed.
struct Line {
  std::vector<Vec> pts;
  bool closed = false;
};

class Widener {
 public:
  Widener(const Pen& pen) : r_(pen.width / 2.0), cap_(pen.endCap), join_(pen.join) {}

  void stroke(const Line& line) {
    const auto& p = line.pts;
    if (p.size() == 1) {
      capsAlone(p[0]);
      return;
    }
    const size_t segs = line.closed ? p.size() : p.size() - 1;
    for (size_t k = 0; k < segs; ++k) {
      Vec a = p[k], b = p[(k + 1) % p.size()];
      const Vec d = unit(b - a);
      if (!line.closed && cap_ == PenEndCap::Square) {
        if (k == 0) a = a - d * r_;
        if (k + 1 == segs) b = b + d * r_;
      }
      const Vec n = normal(d) * r_;
      piece({a + n, b + n, b - n, a - n});
    }
    const size_t joins = line.closed ? p.size() : p.size() - 2;
    for (size_t k = 0; k < joins; ++k) {
      const size_t v = line.closed ? k : k + 1;
      const Vec prev = p[(v + p.size() - 1) % p.size()], here = p[v], next = p[(v + 1) % p.size()];
      joint(here, unit(here - prev), unit(next - here));
    }
    if (!line.closed && cap_ == PenEndCap::Round) {
      disc(p.front());
      disc(p.back());
    }
  }

  const Figures& figures() const { return figures_; }

 private:
  // A zero-length dash or line: the caps alone.
  void capsAlone(Vec c) {
    if (cap_ == PenEndCap::Round) disc(c);
    if (cap_ == PenEndCap::Square)
      piece({c + Vec{-r_, -r_}, c + Vec{r_, -r_}, c + Vec{r_, r_}, c + Vec{-r_, r_}});
  }

  void joint(Vec v, Vec d1, Vec d2) {
    const double turn = cross(d1, d2), along = dot(d1, d2);
    if (std::abs(turn) < 1e-12 && along > 0) return;  // straight on
    if (join_ == PenJoin::Round) {
      disc(v);
      return;
    }
    // The outer corner lies on the side away from the turn.
    const double side = turn > 0 ? -r_ : r_;
    const Vec n1 = normal(d1), n2 = normal(d2);
    const Vec o1 = v + n1 * side, o2 = v + n2 * side;
    if (join_ == PenJoin::Miter && along > -1 + 1e-12) {
      const double ratio = 1.0 / std::sqrt((1 + along) / 2);
      if (ratio <= kMiterLimit) {
        piece({v, o1, v + (n1 + n2) * (side / (1 + along)), o2});
        return;
      }
    }
    piece({v, o1, o2});
  }

  void disc(Vec c) {
    const int n = std::clamp(int(std::ceil(r_ * 2)), 8, 128);
    std::vector<Vec> pts(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      const double a = 2 * std::numbers::pi * k / n;
      pts[size_t(k)] = c + Vec{std::cos(a) * r_, std::sin(a) * r_};
    }
    piece(pts);
  }

  // Adds a convex piece turned the common way round.
  void piece(std::vector<Vec> pts) {
    double area = 0;
    for (size_t k = 0; k < pts.size(); ++k)
      area += cross(pts[k], pts[(k + 1) % pts.size()]);
    if (area == 0 || !std::isfinite(area)) return;
    if (area < 0) std::reverse(pts.begin(), pts.end());
    std::vector<FixPoint> fix;
    fix.reserve(pts.size());
    for (const Vec& p : pts)
      fix.push_back(toFix(p.x, p.y));
    figures_.add(fix);
  }

  double r_;
  PenEndCap cap_;
  PenJoin join_;
  Figures figures_;
};

Line lineOf(const StrokeFigure& f) {
  Line line;
  line.closed = f.closed;
  for (const FixPoint& q : f.points) {
    const Vec v{double(q.x) / kFixOne, double(q.y) / kFixOne};
    if (line.pts.empty() || length(v - line.pts.back()) > 1e-9) line.pts.push_back(v);
  }
  if (line.closed && line.pts.size() > 1 && length(line.pts.back() - line.pts.front()) <= 1e-9)
    line.pts.pop_back();
  if (line.pts.size() < 3) line.closed = false;
  return line;
}

// Cuts a line into its dashes, each an open line.
class Dasher {
 public:
  explicit Dasher(std::vector<double> pattern) : pattern_(std::move(pattern)) {
    left_ = pattern_[0];
  }

  void cut(const Line& line, std::vector<Line>* out) {
    auto pts = line.pts;
    if (line.closed) pts.push_back(pts.front());
    if (on()) start(pts.front());
    for (size_t k = 1; k < pts.size() && out->size() < kMaxDashes; ++k) {
      const Vec a = pts[k - 1], b = pts[k];
      const double len = length(b - a);
      double pos = 0;
      while (len - pos > 0 && out->size() < kMaxDashes) {
        const double step = std::min(left_, len - pos);
        pos += step;
        left_ -= step;
        const Vec at = a + (b - a) * (pos / len);
        if (on()) current_.pts.push_back(at);
        if (left_ > 0) break;
        if (on()) finish(out);
        index_ = (index_ + 1) % pattern_.size();
        left_ = pattern_[index_];
        if (on()) start(at);
      }
    }
    if (on()) finish(out);
  }

 private:
  bool on() const { return index_ % 2 == 0; }
  void start(Vec at) { current_.pts.assign(1, at); }
  void finish(std::vector<Line>* out) {
    auto& p = current_.pts;
    p.erase(std::unique(p.begin(), p.end(), [](Vec a, Vec b) { return length(a - b) <= 1e-9; }),
            p.end());
    if (!p.empty()) out->push_back(current_);
    p.clear();
  }

  std::vector<double> pattern_;
  size_t index_ = 0;
  double left_ = 0;
  Line current_;
};

}  // namespace

std::vector<double> geometricDashes(const Pen& pen) {
  const double w = pen.width;
  switch (pen.style) {
    case PenStyle::Dash:
      return {3 * w, w};
    case PenStyle::Dot:
    case PenStyle::Alternate:
      return {w, w};
    case PenStyle::DashDot:
      return {3 * w, w, w, w};
    case PenStyle::DashDotDot:
      return {3 * w, w, w, w, w, w};
    case PenStyle::UserStyle: {
      std::vector<double> out(pen.userStyle.begin(), pen.userStyle.end());
      if (out.size() % 2) out.insert(out.end(), out.begin(), out.end());
      return out;
    }
    default:
      return {};
  }
}

bool strokeWide(DeviceContext& dc, const Pen& pen, std::span<const StrokeFigure> figures) {
  if (!pen.brush) return true;
  std::vector<Line> lines;
  for (const StrokeFigure& f : figures) {
    Line line = lineOf(f);
    if (!line.pts.empty()) lines.push_back(std::move(line));
  }
  std::vector<double> pattern = geometricDashes(pen);
  double period = 0;
  for (double d : pattern)
    period += d;
  if (period > 0) {
    std::vector<Line> dashes;
    for (const Line& line : lines)
      Dasher(pattern).cut(line, &dashes);
    lines = std::move(dashes);
  }
  Widener widener(pen);
  for (const Line& line : lines)
    widener.stroke(line);
  const RealizedBrush brush(dc, *pen.brush);
  fillFigures(dc, brush, int(dc.rop2()), FillMode::Winding, widener.figures());
  return true;
}

}  // namespace zel::gdi
