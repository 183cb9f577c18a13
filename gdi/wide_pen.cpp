#include "gdi/wide_pen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zel::gdi {
namespace {

constexpr int kMaxDiscSides = 256;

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
  Widener(const Pen& pen, const Rect& clip)
      : r_(pen.width / 2.0), cap_(pen.endCap), join_(pen.join), clip_(clip) {}

  // Set once a piece covers every pixel of the clip box: the rest cannot
  // add anything.
  bool coversClip() const { return coversClip_; }

  void stroke(const Line& line) {
    if (coversClip_) return;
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

  // A polygon inscribed in the pen's circle, with sides so short that it
  // stays within 1/32 pixel of the circle (at most kMaxDiscSides sides).
  void disc(Vec c) {
    const double sides = std::numbers::pi / std::acos(std::max(-1.0, 1 - 1 / (32 * r_)));
    const int n = int(std::clamp(std::ceil(sides), 8.0, double(kMaxDiscSides)));
    std::vector<Vec> pts(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      const double a = 2 * std::numbers::pi * k / n;
      pts[size_t(k)] = c + Vec{std::cos(a) * r_, std::sin(a) * r_};
    }
    piece(pts);
  }

  // Adds a convex piece turned the common way round.
  // Pieces that cannot reach the clip box are left out; one that holds all
  // of it ends the work (see coversClip); and past kMaxStrokeEdges edges the
  // remaining pieces are dropped, so no stroke can take unbounded time.
  void piece(std::vector<Vec> pts) {
    if (coversClip_ || figures_.points.size() + pts.size() > kMaxStrokeEdges) return;
    double area = 0;
    double left = pts[0].x, right = pts[0].x, top = pts[0].y, bottom = pts[0].y;
    for (size_t k = 0; k < pts.size(); ++k) {
      area += cross(pts[k], pts[(k + 1) % pts.size()]);
      left = std::min(left, pts[k].x);
      right = std::max(right, pts[k].x);
      top = std::min(top, pts[k].y);
      bottom = std::max(bottom, pts[k].y);
    }
    if (area == 0 || !std::isfinite(area)) return;
    if (right < clip_.left - 1.0 || left > clip_.right + 1.0 || bottom < clip_.top - 1.0 ||
        top > clip_.bottom + 1.0) {
      return;
    }
    if (area < 0) std::reverse(pts.begin(), pts.end());
    if (holdsClip(pts)) coversClip_ = true;
    std::vector<FixPoint> fix;
    fix.reserve(pts.size());
    for (const Vec& p : pts)
      fix.push_back(toFix(p.x, p.y));
    figures_.add(fix);
  }

  // Whether the convex piece (turned the positive way) holds the centres of
  // the clip box's corner pixels well inside, and so every pixel of the box.
  bool holdsClip(const std::vector<Vec>& pts) const {
    const Vec corners[] = {{double(clip_.left), double(clip_.top)},
                           {double(clip_.right - 1), double(clip_.top)},
                           {double(clip_.left), double(clip_.bottom - 1)},
                           {double(clip_.right - 1), double(clip_.bottom - 1)}};
    for (const Vec& c : corners) {
      for (size_t k = 0; k < pts.size(); ++k) {
        const Vec a = pts[k], b = pts[(k + 1) % pts.size()];
        const Vec e = b - a;
        if (cross(e, c - a) < 1.0 * length(e)) return false;  // within a pixel of the edge
      }
    }
    return true;
  }

  double r_;
  PenEndCap cap_;
  PenJoin join_;
  Rect clip_;
  bool coversClip_ = false;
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

// The part [u0, u1] of the segment a..b (of length len, measured from a)
// that lies inside `box`; u0 = u1 = len when none does.
std::pair<double, double> visiblePart(Vec a, Vec b, double len, const Rect& box) {
  double t0 = 0, t1 = 1;
  const double d[2] = {b.x - a.x, b.y - a.y}, p[2] = {a.x, a.y};
  const double lo[2] = {double(box.left), double(box.top)};
  const double hi[2] = {double(box.right), double(box.bottom)};
  for (int k = 0; k < 2; ++k) {
    if (d[k] == 0) {
      if (p[k] < lo[k] || p[k] > hi[k]) return {len, len};
      continue;
    }
    double ta = (lo[k] - p[k]) / d[k], tb = (hi[k] - p[k]) / d[k];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
  }
  if (!(t0 <= t1)) return {len, len};
  return {t0 * len, t1 * len};
}

// Cuts lines into their dashes, each an open line. Along stretches outside
// the clip box (grown by the pen's width, so that no cap or join placed
// there can reach it) the style position is moved on arithmetically and no
// dash is made, so huge lines with tiny patterns cost little.
class Dasher {
 public:
  Dasher(std::vector<double> pattern, const Rect& box) : pattern_(std::move(pattern)), box_(box) {
    for (double d : pattern_)
      period_ += d;
    left_ = pattern_[0];
  }

  void cut(const Line& line, std::vector<Line>* out) {
    auto pts = line.pts;
    if (line.closed) pts.push_back(pts.front());
    if (on()) start(pts.front());
    for (size_t k = 1; k < pts.size() && out->size() < kMaxDashes; ++k) {
      const Vec a = pts[k - 1], b = pts[k];
      const double len = length(b - a);
      const auto [u0, u1] = visiblePart(a, b, len, box_);
      const auto at = [&](double u) { return a + (b - a) * (u / len); };
      if (u0 > 0) skip(u0, at(u0), out);
      walk(u0, u1, at, out);
      if (u1 < len) skip(len - u1, b, out);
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
  void next() {
    index_ = (index_ + 1) % pattern_.size();
    left_ = pattern_[index_];
  }

  // Draws the stretch [from, to] of the current segment.
  template <typename At>
  void walk(double from, double to, const At& at, std::vector<Line>* out) {
    double pos = from;
    while (to - pos > 0 && out->size() < kMaxDashes) {
      const double step = std::min(left_, to - pos);
      pos += step;
      left_ -= step;
      if (on()) current_.pts.push_back(at(pos));
      if (left_ > 0) break;
      if (on()) finish(out);
      next();
      if (on()) start(at(pos));
    }
  }

  // Moves the style on by `distance` without drawing; drawing resumes at
  // `resume`. A dash running into the skipped stretch ends where it starts.
  void skip(double distance, Vec resume, std::vector<Line>* out) {
    if (on() && current_.pts.size() >= 2) finish(out);
    current_.pts.clear();
    if (distance < left_) {
      left_ -= distance;
    } else {
      distance -= left_;
      next();
      distance = std::fmod(distance, period_);
      while (distance >= left_) {
        distance -= left_;
        next();
      }
      left_ -= distance;
    }
    if (on()) start(resume);
  }

  std::vector<double> pattern_;
  Rect box_;
  double period_ = 0;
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
    const int64_t margin = int64_t(pen.width) + 2;
    const Rect c = dc.clipBox();
    const Rect box{Rect::clamp32(c.left - margin), Rect::clamp32(c.top - margin),
                   Rect::clamp32(c.right + margin), Rect::clamp32(c.bottom + margin)};
    std::vector<Line> dashes;
    for (const Line& line : lines)
      Dasher(pattern, box).cut(line, &dashes);
    lines = std::move(dashes);
  }
  const Rect clip = dc.clipBox();
  if (clip.empty()) return true;
  Widener widener(pen, clip);
  for (const Line& line : lines)
    widener.stroke(line);
  const RealizedBrush brush(dc, *pen.brush);
  if (widener.coversClip()) {
    Figures all;
    const FixPoint box[] = {toFix(Point{clip.left, clip.top}), toFix(Point{clip.right, clip.top}),
                            toFix(Point{clip.right, clip.bottom}),
                            toFix(Point{clip.left, clip.bottom})};
    all.add(box);
    fillFigures(dc, brush, int(dc.rop2()), FillMode::Winding, all);
    return true;
  }
  fillFigures(dc, brush, int(dc.rop2()), FillMode::Winding, widener.figures());
  return true;
}

}  // namespace zel::gdi
