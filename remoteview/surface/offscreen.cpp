#include "remoteview/surface/offscreen.h"

#include "remoteview/session/view_session.h"

namespace zel::remoteview {

void createOffscreenBitmap(ViewSession& s) {
  ScreenState& screen = s.screen;
  screen.offscreenDc.reset();
  if (!screen.offscreenEnabled) return;
  const Size remote = screen.remote;
  if (remote.width <= 0 || remote.height <= 0) return;
  std::shared_ptr<gdi::Surface> bitmap;
  if (remote.width <= screen.maxSide && remote.height <= screen.maxSide) {
    bitmap = gdi::Surface::createDevice(*screen.display, remote.width, remote.height);
  }
  if (!bitmap) {
    s.trace(1, "Unable to create offscreen bitmap.");
    screen.offscreenEnabled = false;
    return;
  }
  auto dc = std::make_unique<gdi::DeviceContext>(screen.display);
  if (s.colour.logical) {
    dc->selectPalette(s.colour.logical);
    dc->realizePalette();
  }
  bitmap->fill(bitmap->rawOfColor(gdi::rgb(255, 255, 255)));
  dc->selectBitmap(std::move(bitmap));
  screen.offscreenDc = std::move(dc);
}

}  // namespace zel::remoteview
