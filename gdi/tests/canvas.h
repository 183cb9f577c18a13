// The drawing target most tests start from: a device context holding a fresh
// 32-bit device bitmap filled with one colour, and the colours tests name.
#pragma once

#include <memory>

#include "gdi/device_context.h"
#include "gdi/surface.h"

namespace zel::gdi::testing {

constexpr ColorRef kRed = rgb(255, 0, 0), kGreen = rgb(0, 255, 0), kBlue = rgb(0, 0, 255);
constexpr ColorRef kWhite = rgb(255, 255, 255), kBlack = rgb(0, 0, 0);

struct Canvas {
  std::shared_ptr<Display> display = Display::trueColor();
  DeviceContext dc{display};
  std::shared_ptr<Surface> surface;
  Canvas(int32_t w, int32_t h, ColorRef fill = kWhite) {
    surface = Surface::createDevice(*display, w, h);
    surface->fill(surface->rawOfColor(fill));
    dc.selectBitmap(surface);
  }
};

}  // namespace zel::gdi::testing
