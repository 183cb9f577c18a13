// A session with a remote screen of a given size and, when asked, a window
// showing it from a view origin, for the drawing tests.
#pragma once

#include "remoteview/tests/view_fixture.h"

namespace zel::remoteview::testing {

struct ScreenFixture : ViewFixture {
  ScreenFixture(int32_t width, int32_t height, Size window = {}, gdi::Point origin = {}) {
    startWithScreen(width, height);
    if (window.width > 0) session.screen.resizeWindow(window);
    session.screen.origin = origin;
  }
  gdi::Surface& offscreen() { return *session.screen.offscreen(); }
  gdi::Surface& window() { return session.screen.windowDc->surface(); }
  gdi::ColorRef at(int32_t x, int32_t y) { return offscreen().colorAt(x, y); }
  // Whether every window pixel shows the offscreen pixel behind it.
  ::testing::AssertionResult windowMatchesOffscreen() {
    const gdi::Point o = session.screen.origin;
    for (int32_t y = 0; y < window().height(); ++y) {
      for (int32_t x = 0; x < window().width(); ++x) {
        if (window().colorAt(x, y) != offscreen().colorAt(x + o.x, y + o.y)) {
          return ::testing::AssertionFailure() << "window pixel " << x << "," << y;
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
};

}  // namespace zel::remoteview::testing
