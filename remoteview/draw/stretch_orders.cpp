// Stretched copies (132) from the screen or a cached bitmap. Without an
// offscreen bitmap the window is its own source: what it does not show of
// the source cannot be copied, so the agent is asked to draw those parts of
// the destination again.
#include <algorithm>
#include <optional>

#include "gdi/blit.h"
#include "remoteview/draw/bitmap_refs.h"
#include "remoteview/draw/brush_selection.h"
#include "remoteview/draw/order_fields.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {
namespace {

constexpr uint32_t kSkipRef = 253;

void requestRefresh(ViewSession& s, const gdi::Rect& remote) {
  appendRefreshRect(s.upstream, remote.left, remote.top, remote.right, remote.bottom);
}

// The part of the destination `dest` whose source pixels, stretched from
// `source`, lie in `visible`, shrunk to whole pixels; empty when none do.
gdi::Rect mappedPart(const gdi::Rect& dest, const gdi::Rect& source, const gdi::Rect& visible) {
  if (visible.empty()) return gdi::Rect{};
  auto axis = [](int64_t d0, int64_t dn, int64_t s0, int64_t sn, int64_t v0, int64_t v1,
                 int32_t& lo, int32_t& hi) {
    // Destination pixel k reads source s0 + k * sn / dn.
    lo = int32_t(d0 + ((v0 - s0) * dn + sn - 1) / sn);
    hi = int32_t(d0 + ((v1 - s0) * dn) / sn);
  };
  gdi::Rect m;
  axis(dest.left, dest.width(), source.left, source.width(), visible.left, visible.right, m.left,
       m.right);
  axis(dest.top, dest.height(), source.top, source.height(), visible.top, visible.bottom, m.top,
       m.bottom);
  return m.intersect(dest);
}

// Asks for the parts of `dest` (window coordinates) that the visible window
// cannot supply.
void refreshUnseen(ViewSession& s, const gdi::Rect& dest, const gdi::Rect& source, bool mirrored) {
  ScreenState& screen = s.screen;
  const gdi::Rect client{0, 0, screen.client.width, screen.client.height};
  const gdi::Rect visible = source.intersect(client);
  if (visible == source || dest.empty()) return;
  const gdi::Rect seen = mirrored ? gdi::Rect{} : mappedPart(dest, source, visible);
  const gdi::Point o = screen.origin;
  if (seen.empty()) {
    requestRefresh(s, dest.offset(o.x, o.y));
    return;
  }
  const gdi::Rect bands[4] = {
      {dest.left, dest.top, dest.right, seen.top},
      {dest.left, seen.bottom, dest.right, dest.bottom},
      {dest.left, seen.top, seen.left, seen.bottom},
      {seen.right, seen.top, dest.right, seen.bottom},
  };
  for (const gdi::Rect& band : bands) {
    if (!band.empty()) requestRefresh(s, band.offset(o.x, o.y));
  }
}

int64_t stretch(ViewSession& s, const OrderBytes& o, const DrawPass& pass) {
  const uint32_t ref = o.u16(37);
  if (ref == kSkipRef || !pass.dc) return 0;
  ScreenState& screen = s.screen;
  const int32_t dx = o.i16(1) - pass.shift.x, dy = o.i16(3) - pass.shift.y;
  const int32_t dw = o.i16(5), dh = o.i16(7);
  int32_t sx = o.i16(9), sy = o.i16(11);
  const int32_t sw = o.i16(13), sh = o.i16(15);
  gdi::DeviceContext* src = nullptr;
  std::optional<BitmapDc> srcDc;
  if (ref == kScreenRef) {
    src = screen.offscreenDc.get();
    if (!src) {
      src = screen.windowDc.get();
      sx -= screen.origin.x;
      sy -= screen.origin.y;
      const bool mirrored = (dw < 0) != (sw < 0) || (dh < 0) != (sh < 0);
      refreshUnseen(s, gdi::stretchedRect(dx, dy, dw, dh, sw, sh),
                    gdi::stretchedRect(sx, sy, sw, sh, dw, dh), mirrored);
    }
  } else {
    SourcePicture picture = sourcePicture(s, ref, "StretchBlt");
    if (!picture.usable) return 0;
    if (picture.bitmap) {
      srcDc.emplace(s, std::move(picture.bitmap));
      src = &srcDc->dc();
    }
  }
  gdi::DeviceContext& dc = *pass.dc;
  SavedDc saved(dc);
  clipToOrder(dc, o, 21, pass);
  dc.setBkColor(s.colour.translate(o.u32(29)));
  dc.setTextColor(s.colour.translate(o.u32(33)));
  if (srcDc) srcDc->dc().setBkColor(dc.bkColor());
  BrushSelection brush(s, dc, o.u8(39), pass);
  gdi::stretchBlt(dc, dx, dy, dw, dh, src, sx, sy, sw, sh, o.u32(17));
  if (pass.pass == Pass::Window) {
    screen.noteWindowDrawn(gdi::stretchedRect(dx, dy, dw, dh, sw, sh));
  }
  return 0;
}

}  // namespace

void registerStretchOrders(HandlerTable& table) {
  table.set(CMD_STRETCH_BLT, stretch);
}

}  // namespace zel::remoteview
