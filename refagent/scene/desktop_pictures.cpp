#include "refagent/scene/desktop_pictures.h"

#include <algorithm>
#include <cmath>

namespace zel::refagent::scene {

int16_t roundDown4(int v) {
  return int16_t(std::max(4, v / 4 * 4));
}

// The first window's place on a desktop of w x h: left and top, then its
// width and height (in the right and bottom fields).
Box firstWindow(int16_t w, int16_t h) {
  return Box{int16_t(w / 8), int16_t(h / 9), roundDown4(w * 2 / 5),
             int16_t(std::max(40, h * 2 / 5))};
}

Bytes wallpaper(int w, int h) {
  Bytes rgb(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double fx = double(x) / w, fy = double(y) / h;
      const double glow = std::exp(-((fx - 0.7) * (fx - 0.7) + (fy - 0.3) * (fy - 0.3)) * 12.0);
      uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
      p[0] = uint8_t(20 + 60 * fy + 120 * glow);
      p[1] = uint8_t(70 + 90 * fx + 100 * glow);
      p[2] = uint8_t(150 + 80 * (1 - fy) * (0.5 + 0.5 * std::sin(fx * 9)));
    }
  }
  return rgb;
}

// A window in 32-bit pixels (blue, green, red, 0), rows top-down.
Bytes windowPicture(int w, int h, Numbers& numbers) {
  Bytes px(size_t(w) * size_t(h) * 4, 0);
  auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
    p[0] = b;
    p[1] = g;
    p[2] = r;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool border = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
      if (border) {
        put(x, y, 90, 90, 100);
      } else if (y < 24) {
        put(x, y, uint8_t(10 + 60 * x / w), uint8_t(40 + 80 * x / w), uint8_t(120 + 120 * x / w));
      } else {
        put(x, y, 250, 250, 250);
      }
    }
  }
  // Lines of "text": dark bars of varying length on every 14th row.
  for (int line = 30; line + 8 < h - 4; line += 14) {
    const int length = 20 + int(numbers.below(uint32_t(std::max(1, w - 60))));
    for (int y = line; y < line + 8; ++y) {
      for (int x = 10; x < 10 + length && x < w - 4; ++x) {
        if ((x / 6) % 5 != 4) put(x, y, 40, 40, 48);
      }
    }
  }
  return px;
}

// The clock face for second `s`: four blocks whose heights follow digits.
Bytes clockPicture(uint32_t s) {
  Bytes px(48 * 16, 0);
  const uint32_t digits[4] = {(s / 600) % 6, (s / 60) % 10, (s / 10) % 6, s % 10};
  for (int d = 0; d < 4; ++d) {
    const int height = 2 + int(digits[d]) + int(digits[d]) / 2;
    for (int y = 15 - height; y < 15; ++y) {
      for (int x = 2 + d * 12; x < 11 + d * 12; ++x)
        px[size_t(y) * 48 + size_t(x)] = uint8_t(d == 1 ? 2 : 1);
    }
  }
  return px;
}

// Where the pointer is at `ms`: a slow figure of eight over the desktop.
std::array<uint16_t, 2> pointerAtTime(uint32_t ms, int16_t w, int16_t h) {
  const double t = ms / 1000.0;
  return {uint16_t(w / 2 + (w / 3) * std::sin(t * 0.9)),
          uint16_t(h / 2 + (h / 4) * std::sin(t * 1.8))};
}

}  // namespace zel::refagent::scene
