#include "remoteview/surface/screen_state.h"

#include <algorithm>

namespace zel::remoteview {

ScreenState::ScreenState(std::shared_ptr<gdi::Display> d)
    : display(std::move(d)), memoryDc(std::make_unique<gdi::DeviceContext>(display)) {}

void ScreenState::setViewOrigin(gdi::Point view) {
  viewOrigin = view;
  origin = gdi::Point{toRemote(view.x, scale.x), toRemote(view.y, scale.y)};
}

void ScreenState::resizeWindow(Size newClient) {
  client = newClient;
  windowDrawn = gdi::Rect{};
  if (newClient.width <= 0 || newClient.height <= 0) {
    windowDc.reset();
    return;
  }
  auto pixels = gdi::Surface::createDevice(*display, newClient.width, newClient.height);
  if (!pixels) {
    windowDc.reset();
    return;
  }
  pixels->fill(pixels->rawOfColor(gdi::rgb(255, 255, 255)));
  auto dc = std::make_unique<gdi::DeviceContext>(display);
  dc->selectBitmap(std::move(pixels));
  if (palette_) dc->selectPalette(palette_);
  windowDc = std::move(dc);
}

void ScreenState::noteWindowDrawn(const gdi::Rect& rect) {
  const gdi::Rect r = rect.intersect(gdi::Rect{0, 0, client.width, client.height});
  if (r.empty()) return;
  if (windowDrawn.empty()) {
    windowDrawn = r;
  } else {
    windowDrawn =
        gdi::Rect{std::min(windowDrawn.left, r.left), std::min(windowDrawn.top, r.top),
                  std::max(windowDrawn.right, r.right), std::max(windowDrawn.bottom, r.bottom)};
  }
}

void ScreenState::selectPalette(const std::shared_ptr<gdi::LogicalPalette>& palette) {
  palette_ = palette;
  auto pick = palette ? palette : gdi::LogicalPalette::defaultPalette();
  for (gdi::DeviceContext* dc : {offscreenDc.get(), memoryDc.get(), windowDc.get()}) {
    if (dc) dc->selectPalette(pick);
  }
}

}  // namespace zel::remoteview
