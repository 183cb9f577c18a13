// Brush slots (106 without, 152 with a pattern origin): solid, hollow and
// hatched brushes, patterns from a device bitmap slot (styles 3 and 7) and
// from a DIB slot (style 5).
#include "gdi/blit.h"
#include "gdi/rop3.h"
#include "remoteview/caches/ddb_slots.h"
#include "remoteview/caches/dib_slots.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

constexpr int kStyleSolid = 0;
constexpr int kStyleHollow = 1;
constexpr int kStyleHatched = 2;
constexpr int kStylePattern = 3;
constexpr int kStyleDibPattern = 5;
constexpr int kStylePattern8x8 = 7;
constexpr int kPatternSide = 8;

// The colour a brush is made with: a palette index becomes the palette
// entry's colour in palette-relative form; on an 8-bit display an RGB colour
// becomes the nearest static colour.
gdi::ColorRef brushColour(const ColourState& c, uint32_t value) {
  if ((value >> 24) == 0x01) return c.entryColour(value & 0xFF) | 0x02000000u;
  if (c.display.bitsPerPixel == 8) return c.nearestStatic(value & 0xFFFFFF);
  return value;
}

// Copies the top-left pixels of `source` into `target`; monochrome pictures
// are drawn black on white.
std::shared_ptr<gdi::Surface> copyPicture(ViewSession& s, std::shared_ptr<gdi::Surface> source,
                                          std::shared_ptr<gdi::Surface> target) {
  if (!target) return nullptr;
  gdi::DeviceContext from(s.screen.display), to(s.screen.display);
  if (s.colour.logical) {
    from.selectPalette(s.colour.logical);
    to.selectPalette(s.colour.logical);
  }
  from.selectBitmap(std::move(source));
  to.selectBitmap(target);
  to.setTextColor(gdi::rgb(0, 0, 0));
  to.setBkColor(gdi::rgb(255, 255, 255));
  gdi::bitBlt(to, 0, 0, target->width(), target->height(), &from, 0, 0, gdi::kSrcCopy);
  return target;
}

// The pattern of a DDB slot: its bitmap when it is 8 x 8, else its top-left
// 8 x 8 pixels.
std::shared_ptr<const gdi::Surface> ddbPattern(ViewSession& s, int32_t number) {
  if (number < 0 || number >= kDdbSlots) return nullptr;
  auto bitmap = ddbBitmap(s, number);
  if (bitmap && bitmap->width() == kPatternSide && bitmap->height() == kPatternSide) return bitmap;
  if (!prepareDdb(s, number)) {
    s.trace(1, "Failed to update bitmap colors in ReceiveBrush %d", number);
    return nullptr;
  }
  bitmap = ddbBitmap(s, number);
  if (!bitmap) return nullptr;
  auto target = bitmap->isMonochrome()
                    ? gdi::Surface::createMonochrome(kPatternSide, kPatternSide)
                    : gdi::Surface::createDevice(*s.screen.display, kPatternSide, kPatternSide);
  return copyPicture(s, std::move(bitmap), std::move(target));
}

// The pattern of a DIB slot, converted to the display's format.
std::shared_ptr<const gdi::Surface> dibPattern(ViewSession& s, BrushSlot& b, int32_t number) {
  DibSlot* slot = number >= 0 ? dibSlot(s, uint32_t(number)) : nullptr;
  if (!slot) return nullptr;
  auto picture = dibSurface(s, *slot);
  if (!picture) return nullptr;
  const uint64_t bytes =
      uint64_t(s.screen.display->bitsPerPixel()) / 8 * picture->width() * picture->height();
  if (!b.patternBytes.acquire(s.caches.budget, bytes)) return nullptr;
  auto target = gdi::Surface::createDevice(*s.screen.display, picture->width(), picture->height());
  return copyPicture(s, std::move(picture), std::move(target));
}

int64_t receiveBrush(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  const uint8_t number = o.u8(1);
  if (number >= kBrushSlots) return 0;
  BrushSlot& b = s.drawing.brushes[number];
  b.clear();
  b.style = o.i16(2);
  b.colour = o.u32(4);
  b.hatch = o.i16(8);
  b.origin = o.u8(0) == CMD_BRUSH_ORG ? o.u8(10) : 0;
  const gdi::ColorRef colour = b.style == kStyleHollow ? b.colour : brushColour(s.colour, b.colour);
  switch (b.style) {
    case kStyleSolid:
      b.brush = gdi::Brush::solid(colour);
      break;
    case kStyleHollow:
      b.brush = gdi::Brush::hollow();
      break;
    case kStyleHatched:
      b.brush = gdi::Brush::hatched(b.hatch, colour);
      break;
    case kStylePattern:
    case kStylePattern8x8:
      if (auto pattern = ddbPattern(s, b.hatch)) b.brush = gdi::Brush::fromPattern(*pattern);
      break;
    case kStyleDibPattern:
      if (auto pattern = dibPattern(s, b, b.hatch)) b.brush = gdi::Brush::fromPattern(*pattern);
      break;
    default:
      break;
  }
  if (!b.brush) {
    s.trace(1, "Failed to create a brush style %d, color 0x%lx, hatch %d", int(b.style),
            static_cast<unsigned long>(colour), int(b.hatch));
    b.clear();
  }
  return 0;
}

}  // namespace

void registerBrushOrders(HandlerTable& table) {
  table.set(CMD_BRUSH, receiveBrush);
  table.set(CMD_BRUSH_ORG, receiveBrush);
}

}  // namespace zel::remoteview
