// Saved screen areas (116 save, 117 restore, 118 discard) and the remote
// screen's size (130).
#include "gdi/blit.h"
#include "gdi/rop3.h"
#include "remoteview/session/view_session.h"
#include "remoteview/surface/offscreen.h"
#include "remoteview/textmode/text_screen.h"

namespace zel::remoteview {
namespace {

void discardSaved(ScreenState& screen) {
  screen.saved = SavedArea{};
}

void saveBits(ViewSession& s, const gdi::Rect& inclusive) {
  ScreenState& screen = s.screen;
  discardSaved(screen);
  gdi::Rect rect{inclusive.left, inclusive.top, inclusive.right + 1, inclusive.bottom + 1};
  gdi::DeviceContext* source = screen.offscreenDc.get();
  if (!source) {
    rect = rect.offset(-screen.origin.x, -screen.origin.y);
    source = screen.windowDc.get();
  }
  if (!source || rect.empty() || rect.width() > screen.maxSide || rect.height() > screen.maxSide) {
    return;
  }
  auto bitmap =
      gdi::Surface::createDevice(*screen.display, int32_t(rect.width()), int32_t(rect.height()));
  if (!bitmap) return;
  gdi::DeviceContext dc(screen.display);
  dc.selectPalette(source->palette());
  dc.selectBitmap(bitmap);
  gdi::bitBlt(dc, 0, 0, int32_t(rect.width()), int32_t(rect.height()), source, rect.left, rect.top,
              gdi::kSrcCopy);
  screen.saved = SavedArea{std::move(bitmap), rect};
}

void restoreBits(ViewSession& s) {
  ScreenState& screen = s.screen;
  if (!screen.saved.bitmap) return;
  gdi::DeviceContext dc(screen.display);
  dc.selectBitmap(screen.saved.bitmap);
  const gdi::Rect r = screen.saved.rect;
  const int32_t w = int32_t(r.width()), h = int32_t(r.height());
  // Without an offscreen bitmap the area was saved in window coordinates.
  gdi::Point windowAt{r.left, r.top};
  if (screen.offscreenDc) {
    dc.selectPalette(screen.offscreenDc->palette());
    gdi::bitBlt(*screen.offscreenDc, r.left, r.top, w, h, &dc, 0, 0, gdi::kSrcCopy);
    windowAt = gdi::Point{r.left - screen.origin.x, r.top - screen.origin.y};
  }
  if (screen.windowDc) {
    gdi::bitBlt(*screen.windowDc, windowAt.x, windowAt.y, w, h, &dc, 0, 0, gdi::kSrcCopy);
    screen.noteWindowDrawn(gdi::Rect::fromSize(windowAt.x, windowAt.y, w, h));
  }
  discardSaved(screen);
}

int64_t screenBits(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  const gdi::Rect rect{o.i16(1), o.i16(3), o.i16(5), o.i16(7)};
  switch (o.u8(0) - CMD_SAVE_BITS) {
    case 0:
      saveBits(s, rect);
      break;
    case 1:
      restoreBits(s);
      break;
    default:
      discardSaved(s.screen);
      break;
  }
  return 0;
}

int64_t screenSize(ViewSession& s, const OrderBytes& o, const DrawPass&) {
  ScreenState& screen = s.screen;
  screen.remote = Size{o.i16(1), o.i16(3)};
  if (s.settings.superMaximizedSetting && screen.remote.width >= screen.localScreen.width &&
      screen.remote.height >= screen.localScreen.height && !screen.superMaximized) {
    s.host.post(WindowMessage::SuperMaximize, 1);
  }
  screen.textModeScreen = false;
  textmode::endTextScreen(s);
  framebuffer::discardForScreenSize(s);
  screen.mouseBlock = false;
  s.host.post(WindowMessage::HostCommand, kHostRecalculateFrame);
  if (screen.maximizedPlacement) s.host.restoreMaximized();
  return 0;
}

}  // namespace

void registerScreenOrders(HandlerTable& table) {
  table.set(CMD_SAVE_BITS, screenBits);
  table.set(CMD_RESTORE_BITS, screenBits);
  table.set(CMD_FREE_BITS, screenBits);
  table.set(CMD_SCREEN_SIZE, screenSize);
}

}  // namespace zel::remoteview
