#include "gdi/text.h"

#include <cmath>
#include <vector>

#include "gdi/blend.h"
#include "gdi/charset.h"
#include "gdi/fill.h"
#include "gdi/scan_fill.h"

namespace zel::gdi {
namespace {

// One character of a string: a character code or a glyph number, and how
// many units (bytes or 16-bit units) of the string it took.
struct Item {
  uint32_t code = 0;
  uint32_t units = 1;
};

std::vector<Item> itemsOfBytes(const Font& font, std::span<const uint8_t> text) {
  std::vector<Item> items;
  for (const DecodedChar& c : decodeText(font.metrics().charSet, text))
    items.push_back(Item{uint32_t(c.code), c.bytes});
  return items;
}

std::vector<Item> itemsOfUtf16(std::span<const char16_t> text, bool glyphIndexes) {
  std::vector<Item> items;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t u = text[i];
    if (!glyphIndexes && u >= 0xD800 && u < 0xDC00 && i + 1 < text.size() &&
        text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      items.push_back(Item{0x10000 + ((u - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00), 2});
      ++i;
    } else if (!glyphIndexes && u >= 0xD800 && u < 0xE000) {
      items.push_back(Item{0xFFFD, 1});
    } else {
      items.push_back(Item{u, 1});
    }
  }
  return items;
}

std::shared_ptr<Font> fontOf(const DeviceContext& dc) {
  if (dc.font()) return dc.font();
  static const std::shared_ptr<Font> system = stockFont(StockFont::System);
  return system;
}

int64_t floorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The advance of every item and their sum. Without explicit advances the
// character extra and the break extra are added; `breaks` counts the break
// characters already served (moved on only when `consume`).
struct Layout {
  std::vector<int64_t> advances;
  int64_t total = 0;
};

Layout layoutOf(Font& font, DeviceContext& dc, const std::vector<Item>& items, bool glyphIndexes,
                std::span<const int32_t> dx, bool consume) {
  Layout out;
  out.advances.reserve(items.size());
  size_t unit = 0;
  int64_t breaks = dc.breaksDone();
  const int64_t extra = dc.breakExtra(), count = dc.breakCount();
  const char32_t breakChar = font.metrics().breakChar;
  for (const Item& item : items) {
    int64_t a = 0;
    if (!dx.empty()) {
      for (uint32_t k = 0; k < item.units; ++k)
        a += dx[unit + k];
    } else {
      a = glyphIndexes ? font.advanceByIndex(item.code) : font.advance(char32_t(item.code));
      a += dc.charExtra();
      if (count > 0 && !glyphIndexes && item.code == breakChar) {
        a += floorDiv((breaks + 1) * extra, count) - floorDiv(breaks * extra, count);
        ++breaks;
      }
    }
    unit += item.units;
    out.advances.push_back(a);
    out.total += a;
  }
  if (consume) dc.breaksDone() = breaks;
  return out;
}

// Sets the clip of a context for the length of a scope.
class ClipScope {
 public:
  ClipScope(DeviceContext& dc, const Rect& clip) : dc_(dc), saved_(dc.clip()) { dc.setClip(clip); }
  ~ClipScope() { dc_.setClip(saved_); }
  ClipScope(const ClipScope&) = delete;
  ClipScope& operator=(const ClipScope&) = delete;

 private:
  DeviceContext& dc_;
  std::optional<Rect> saved_;
};

struct Vec {
  double x = 0, y = 0;
};

// Fills the band from `from` to `from + along * length` between the
// offsets `near` and `far` across the baseline, in one colour.
void fillBand(DeviceContext& dc, Vec from, Vec along, Vec across, double length, double near,
              double far, ColorRef color) {
  const auto at = [&](double l, double a) {
    return toFix(from.x + along.x * l + across.x * a, from.y + along.y * l + across.y * a);
  };
  const FixPoint corners[] = {at(0, near), at(length, near), at(length, far), at(0, far)};
  Figures band;
  band.add(corners);
  const Brush brush = *Brush::solid(color);
  const RealizedBrush realized(dc, brush);
  fillFigures(dc, realized, int(Rop2::CopyPen), FillMode::Winding, band);
}

// Puts glyph coverage on a surface in one colour.
class GlyphPainter {
 public:
  GlyphPainter(DeviceContext& dc, const Rect& clip, ColorRef color)
      : s_(dc.surface()),
        clip_(clip),
        raw_(dc.rawOf(color)),
        color_(s_.colorOfRaw(raw_)),
        direct_(s_.bitsPerPixel() == 32 && s_.layout() == PixelLayout::rgb32()) {}

  void paint(const Glyph& g, int64_t ox, int64_t oy) {
    const Rect box = Rect::fromSize(ox + g.left, oy + g.top, g.width, g.height).intersect(clip_);
    if (box.empty()) return;
    const int64_t gx = box.left - (ox + g.left), gy = box.top - (oy + g.top);
    const int32_t n = int32_t(box.width());
    if (!direct_) line_.resize(size_t(n));
    for (int32_t y = box.top; y < box.bottom; ++y) {
      const uint8_t* cov =
          g.coverage.data() + size_t(gy + (y - box.top)) * size_t(g.width) + size_t(gx);
      if (direct_) {
        paintRow32(s_.row32(y) + box.left, cov, n);
        continue;
      }
      s_.readRow(y, box.left, n, line_.data());
      for (int32_t k = 0; k < n; ++k) {
        const uint32_t a = cov[k];
        if (a == 255) {
          line_[size_t(k)] = raw_;
        } else if (a != 0) {
          line_[size_t(k)] = s_.rawOfColor(mix(s_.colorOfRaw(line_[size_t(k)]), a));
        }
      }
      s_.writeRow(y, box.left, n, line_.data());
    }
  }

 private:
  ColorRef mix(ColorRef d, uint32_t a) const {
    return rgb(uint8_t(blendConstant(redOf(color_), redOf(d), a)),
               uint8_t(blendConstant(greenOf(color_), greenOf(d), a)),
               uint8_t(blendConstant(blueOf(color_), blueOf(d), a)));
  }
  void paintRow32(uint32_t* d, const uint8_t* cov, int32_t n) const {
    for (int32_t k = 0; k < n; ++k) {
      const uint32_t a = cov[k];
      if (a == 0) continue;
      if (a == 255) {
        d[k] = raw_;
        continue;
      }
      const uint32_t v = d[k];
      d[k] = (v & 0xFF000000u) | blendConstant((raw_ >> 16) & 0xFF, (v >> 16) & 0xFF, a) << 16 |
             blendConstant((raw_ >> 8) & 0xFF, (v >> 8) & 0xFF, a) << 8 |
             blendConstant(raw_ & 0xFF, v & 0xFF, a);
    }
  }

  Surface& s_;
  Rect clip_;
  uint32_t raw_;
  ColorRef color_;
  bool direct_;
  std::vector<uint32_t> line_;
};

bool drawText(DeviceContext& dc, int32_t x, int32_t y, uint32_t options, const Rect* rect,
              const std::vector<Item>& items, bool glyphIndexes, std::span<const int32_t> dx,
              Font& font) {
  Layout layout = layoutOf(font, dc, items, glyphIndexes, dx, true);
  const TextMetrics& m = font.metrics();
  const uint32_t align = dc.textAlign();
  const bool updateCp = (align & kTaUpdateCp) != 0;
  const Point ref = updateCp ? dc.currentPosition() : Point{x, y};
  const double angle = font.angle();
  const Vec along{std::cos(angle), -std::sin(angle)}, across{std::sin(angle), std::cos(angle)};
  const int64_t total = layout.total;
  int64_t alignX = 0;
  if ((align & 0x06) == kTaCenter) {
    alignX = -total / 2;
  } else if ((align & 0x06) == kTaRight) {
    alignX = -total;
  }
  int64_t alignY = m.ascent;
  if ((align & 0x18) == kTaBaseline) {
    alignY = 0;
  } else if ((align & 0x18) == kTaBottom) {
    alignY = -m.descent;
  }
  const Vec start{double(ref.x) + along.x * double(alignX) + across.x * double(alignY),
                  double(ref.y) + along.y * double(alignX) + across.y * double(alignY)};
  if (updateCp) {
    const double move = (align & 0x06) == kTaCenter  ? 0.0
                        : (align & 0x06) == kTaRight ? -double(total)
                                                     : double(total);
    dc.setCurrentPosition(Point{Rect::clamp32(std::llround(ref.x + along.x * move)),
                                Rect::clamp32(std::llround(ref.y + along.y * move))});
  }

  if ((options & kEtoOpaque) && rect) fillRect(dc, *rect, *Brush::solid(dc.bkColor()));
  Rect clip = dc.clipBox();
  if ((options & kEtoClipped) && rect) clip = clip.intersect(*rect);
  if (clip.empty()) return true;
  const ClipScope scope(dc, clip);
  if (dc.bkMode() == BkMode::Opaque && total != 0) {
    fillBand(dc, start, along, across, double(total), -double(m.ascent), double(m.descent),
             dc.bkColor());
  }
  GlyphPainter painter(dc, clip, dc.textColor());
  double pen = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const Glyph& g =
        glyphIndexes ? font.glyphByIndex(items[i].code) : font.glyph(char32_t(items[i].code));
    const double px = start.x + along.x * pen, py = start.y + along.y * pen;
    pen += double(layout.advances[i]);
    if (g.coverage.empty() || std::abs(px) > 1e12 || std::abs(py) > 1e12) continue;
    painter.paint(g, std::llround(px), std::llround(py));
  }
  if (m.underlined && total != 0) {
    const double off = font.underlineOffset();
    fillBand(dc, start, along, across, double(total), off, off + font.underlineThickness(),
             dc.textColor());
  }
  if (m.struckOut && total != 0) {
    const double off = font.strikeOutOffset();
    fillBand(dc, start, along, across, double(total), off, off + font.strikeOutThickness(),
             dc.textColor());
  }
  return true;
}

}  // namespace

bool extTextOut(DeviceContext& dc, int32_t x, int32_t y, uint32_t options, const Rect* rect,
                std::span<const uint8_t> text, std::span<const int32_t> dx) {
  if (text.size() > kMaxTextLength || (!dx.empty() && dx.size() < text.size())) return false;
  const auto font = fontOf(dc);
  if (!font) return false;
  const auto lock = font->lock();
  return drawText(dc, x, y, options & ~kEtoGlyphIndex, rect, itemsOfBytes(*font, text), false, dx,
                  *font);
}

bool extTextOutW(DeviceContext& dc, int32_t x, int32_t y, uint32_t options, const Rect* rect,
                 std::span<const char16_t> text, std::span<const int32_t> dx) {
  if (text.size() > kMaxTextLength || (!dx.empty() && dx.size() < text.size())) return false;
  const auto font = fontOf(dc);
  if (!font) return false;
  const bool indexes = (options & kEtoGlyphIndex) != 0;
  const auto lock = font->lock();
  return drawText(dc, x, y, options, rect, itemsOfUtf16(text, indexes), indexes, dx, *font);
}

bool textOut(DeviceContext& dc, int32_t x, int32_t y, std::span<const uint8_t> text) {
  return extTextOut(dc, x, y, 0, nullptr, text);
}

Size getTextExtentPoint(DeviceContext& dc, std::span<const uint8_t> text) {
  const auto font = fontOf(dc);
  if (!font || text.size() > kMaxTextLength) return {};
  const auto lock = font->lock();
  const Layout l = layoutOf(*font, dc, itemsOfBytes(*font, text), false, {}, false);
  return Size{Rect::clamp32(l.total), font->metrics().height};
}

Size getTextExtentPointW(DeviceContext& dc, std::span<const char16_t> text) {
  const auto font = fontOf(dc);
  if (!font || text.size() > kMaxTextLength) return {};
  const auto lock = font->lock();
  const Layout l = layoutOf(*font, dc, itemsOfUtf16(text, false), false, {}, false);
  return Size{Rect::clamp32(l.total), font->metrics().height};
}

TextMetrics getTextMetrics(const DeviceContext& dc) {
  const auto font = fontOf(dc);
  return font ? font->metrics() : TextMetrics{};
}

std::string getTextFace(const DeviceContext& dc) {
  const auto font = fontOf(dc);
  return font ? font->faceName() : std::string();
}

}  // namespace zel::gdi
