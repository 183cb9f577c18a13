#include "gdi/pen.h"

#include <algorithm>

namespace zel::gdi {

std::shared_ptr<Pen> Pen::cosmetic(int style, ColorRef color) {
  auto p = std::make_shared<Pen>();
  p->style = (style >= 0 && style <= 6) ? PenStyle(style) : PenStyle::Solid;
  p->color = color;
  return p;
}

std::shared_ptr<Pen> Pen::create(int style, int32_t width, ColorRef color) {
  if (width < 0) return nullptr;
  if (width <= 1) return cosmetic(style, color);
  auto p = cosmetic(style, color);
  if (p->style != PenStyle::Null && p->style != PenStyle::InsideFrame) p->style = PenStyle::Solid;
  p->geometric = true;
  p->width = width;
  p->brush = Brush::solid(color);
  return p;
}

std::shared_ptr<Pen> Pen::extended(uint32_t styleWord, int32_t width, std::shared_ptr<Brush> brush,
                                   std::vector<uint32_t> userStyle) {
  const uint32_t type = styleWord & 0xF0000;
  const uint32_t basic = styleWord & 0x0F;
  const uint32_t cap = (styleWord >> 8) & 0x0F;
  const uint32_t join = (styleWord >> 12) & 0x0F;
  if (!brush || width < 0 || basic > 8 || cap > 2 || join > 2) return nullptr;
  if ((styleWord & ~0xFFFFFu) != 0 || (type != kPenCosmetic && type != kPenGeometric)) {
    return nullptr;
  }
  const bool user = basic == uint32_t(PenStyle::UserStyle);
  if (user != !userStyle.empty() || userStyle.size() > kMaxUserStyle) return nullptr;
  if (user) {
    uint64_t period = 0;
    for (uint32_t d : userStyle)
      period += d;
    if (period == 0) return nullptr;
  }
  auto p = std::make_shared<Pen>();
  p->style = PenStyle(basic);
  p->color = brush->color;
  p->userStyle = std::move(userStyle);
  if (type == kPenCosmetic) {
    if (width != 1 || brush->style != BrushStyle::Solid) return nullptr;
    return p;
  }
  if (p->style == PenStyle::Alternate) return nullptr;
  p->geometric = true;
  p->width = std::max(width, 1);
  p->endCap = PenEndCap(cap);
  p->join = PenJoin(join);
  p->brush = std::move(brush);
  return p;
}

}  // namespace zel::gdi
