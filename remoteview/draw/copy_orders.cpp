// Copies that keep part of the destination: the masked copy (190) with a
// monochrome mask from a DIB slot and a four-operand raster code, the
// transparent copy (200) that leaves pixels of one source colour out, and
// the alpha-blended copy (201).
#include <algorithm>
#include <optional>

#include "gdi/blend.h"
#include "gdi/blit.h"
#include "remoteview/caches/dib_slots.h"
#include "remoteview/draw/bitmap_refs.h"
#include "remoteview/draw/order_fields.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

std::shared_ptr<gdi::Surface> dibPicture(ViewSession& s, uint8_t ref) {
  DibSlot* slot = dibSlot(s, ref & ~kDibRefFlag);
  return slot ? dibSurface(s, *slot) : nullptr;
}

// The mask of a masked copy: a one-bit slot as it is; the picture of any
// other slot read as one bit per pixel, each of its rows (top row first)
// giving a mask row of the same width from its first bytes.
std::shared_ptr<gdi::Surface> maskPicture(ViewSession& s, uint8_t ref) {
  auto picture = dibPicture(s, ref);
  if (!picture || picture->isMonochrome()) return picture;
  auto mask = gdi::Surface::createMonochrome(picture->width(), picture->height());
  if (!mask) return nullptr;
  const size_t n = std::min(mask->stride(), picture->stride());
  for (int32_t y = 0; y < picture->height(); ++y)
    std::copy_n(picture->row(y), n, mask->row(y));
  return mask;
}

int64_t maskedCopy(ViewSession& s, const OrderBytes& o, const DrawPass& pass) {
  if (!pass.dc) return 0;
  auto source = dibPicture(s, o.u8(3));
  auto mask = maskPicture(s, o.u8(4));
  if (!mask) return 0;
  const int32_t x = o.i32(5) - pass.shift.x, y = o.i32(9) - pass.shift.y;
  const int32_t width = o.i32(13), height = o.i32(17);
  std::optional<BitmapDc> srcDc;
  if (source) srcDc.emplace(s, std::move(source));
  gdi::maskBlt(*pass.dc, x, y, width, height, srcDc ? &srcDc->dc() : nullptr, o.i32(21), o.i32(25),
               mask.get(), o.i32(29), o.i32(33), o.u32(37) << 16);
  if (pass.pass == Pass::Window) {
    s.screen.noteWindowDrawn(gdi::Rect::fromSize(x, y, width, height));
  }
  return 0;
}

int64_t keyedCopy(ViewSession& s, const OrderBytes& o, const DrawPass& pass) {
  if (!pass.dc) return 0;
  const bool alpha = o.u8(0) == CMD_ALPHA_BLEND;
  const uint8_t ref = o.u8(3);
  std::shared_ptr<gdi::Surface> source;
  if (ref & kDibRefFlag) {
    source = dibPicture(s, ref);
  } else {
    SourcePicture picture = sourcePicture(s, ref, alpha ? "AlphaBlend" : "TransparentBlt");
    if (!picture.usable) return 0;
    source = std::move(picture.bitmap);
  }
  if (!source) return 0;
  const gdi::Rect dest =
      gdi::Rect{o.i16(4), o.i16(6), o.i16(8), o.i16(10)}.offset(-pass.shift.x, -pass.shift.y);
  const gdi::Rect from{o.i16(12), o.i16(14), o.i16(16), o.i16(18)};
  gdi::DeviceContext& dc = *pass.dc;
  SavedDc saved(dc);
  clipToOrder(dc, o, 20, pass);
  BitmapDc srcDc(s, std::move(source));
  const int32_t w = int32_t(dest.width()), h = int32_t(dest.height());
  const int32_t sw = int32_t(from.width()), sh = int32_t(from.height());
  if (alpha) {
    gdi::alphaBlend(dc, dest.left, dest.top, w, h, srcDc.dc(), from.left, from.top, sw, sh,
                    gdi::BlendFunction::fromWord(o.u32(28)));
  } else {
    gdi::transparentBlt(dc, dest.left, dest.top, w, h, &srcDc.dc(), from.left, from.top, sw, sh,
                        s.colour.translate(o.u32(28)));
  }
  if (pass.pass == Pass::Window) s.screen.noteWindowDrawn(dest.normalized());
  return 0;
}

}  // namespace

void registerCopyOrders(HandlerTable& table) {
  table.set(CMD_MASKBLT, maskedCopy);
  table.set(CMD_TRANSPARENT_BLT, keyedCopy);
  table.set(CMD_ALPHA_BLEND, keyedCopy);
}

}  // namespace zel::remoteview
