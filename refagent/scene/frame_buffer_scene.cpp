/*
 * Draws the agent's desktop into a 32-bit Desktop picture. A FrameBufferWriter converts the whole
 * picture to the scene's depth and cuts patches from it, keeping its own copy of the frame buffer
 * up to date. buildFrameBufferScene sends the first picture in 32-row bands. Then, every 40 ms, it
 * inverts the old arrow to remove it, redraws the clock and progress bar when due, inverts the new
 * arrow, and patches the changed boxes. Because patches come from a fresh conversion, the desktop
 * must be changed before each conversion. frameBufferPatchStream repeats one patch form over a
 * fixed area, alternating two pictures.
 */
#include "refagent/scene/frame_buffer_scene.h"

#include <algorithm>
#include <array>

#include "refagent/scene/desktop_pictures.h"
#include "refagent/scene/frame_buffer_writer.h"
#include "refagent/scene/message_packer.h"
#include "refagent/scene/order_writer.h"

namespace zel::refagent::scene {
namespace {

constexpr uint32_t kPointerPeriodMs = 40;
constexpr uint32_t kClockPeriodMs = 1000;
constexpr uint32_t kProgressPeriodMs = 2000;
constexpr int16_t kBand = 32;
constexpr int kArrowWidth = 12, kArrowHeight = 20;

// The desktop in 32-bit pixels (blue, green, red, 0), rows top-down.
class Desktop {
 public:
  // Four zeroed bytes per pixel, in blue, green, red, 0 order.
  Desktop(int16_t w, int16_t h) : w_(w), h_(h), px_(size_t(w) * size_t(h) * 4, 0) {}

  void put(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    // Pixels off the desktop are dropped silently, so arrows near an edge are cut off.
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    uint8_t* p = &px_[(size_t(y) * size_t(w_) + size_t(x)) * 4];
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = 0;
  }
  void fill(Box r, uint8_t red, uint8_t green, uint8_t blue) {
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x)
        put(x, y, red, green, blue);
    }
  }
  // Flips blue, green and red and leaves the fourth byte alone. Inverting the same pixel twice
  // restores it, which is how the pointer is taken off.
  void invert(int x, int y) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    uint8_t* p = &px_[(size_t(y) * size_t(w_) + size_t(x)) * 4];
    for (int k = 0; k < 3; ++k)
      p[k] = uint8_t(~p[k]);
  }
  const Bytes& pixels() const { return px_; }
  Bytes& pixels() { return px_; }

 private:
  int16_t w_, h_;
  Bytes px_;
};

Box sized(int16_t x, int16_t y, int w, int h) {
  return Box{x, y, int16_t(x + w), int16_t(y + h)};
}

// Bounding box of both. For {10,10,22,30} and {14,12,26,32} it gives {10,10,26,32}.
Box unite(Box a, Box b) {
  return Box{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
             std::max(a.bottom, b.bottom)};
}

void drawBase(Desktop& d, int16_t w, int16_t h) {
  // Wallpaper bytes come three per pixel and are read as red, green, blue.
  const Bytes rgb = wallpaper(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
      d.put(x, y, p[0], p[1], p[2]);
    }
  }
  Numbers numbers;
  const Box a = firstWindow(w, h);
  // firstWindow's right and bottom serve as the window picture's width and height, and its left
  // and top as its place.
  const Bytes window = windowPicture(a.right, a.bottom, numbers);
  for (int y = 0; y < a.bottom; ++y) {
    for (int x = 0; x < a.right; ++x) {
      const uint8_t* p = &window[(size_t(y) * size_t(a.right) + size_t(x)) * 4];
      // The window picture is four bytes per pixel with red third, so it is swapped into put's
      // order.
      d.put(a.left + x, a.top + y, p[2], p[1], p[0]);
    }
  }
  for (int i = 0; i < 28; ++i) {
    // 28 one-row stripes of the taskbar darken downwards. The last row (i=27) is (46, 66, 69).
    d.fill(Box{0, int16_t(h - 28 + i), w, int16_t(h - 27 + i)}, uint8_t(100 - i * 2),
           uint8_t(120 - i * 2), uint8_t(150 - i * 3));
  }
}

Box clockBox(int16_t w, int16_t h) {
  return sized(int16_t(w - 56), int16_t(h - 22), 48, 16);
}

void drawClock(Desktop& d, uint32_t second, int16_t w, int16_t h) {
  const std::array<std::array<uint8_t, 3>, 3> colours = {
      {{40, 40, 48}, {120, 220, 80}, {60, 200, 230}}};
  const Bytes face = clockPicture(second);
  const Box c = clockBox(w, h);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 48; ++x) {
      // The face values are taken modulo 3 to pick one of the three colours.
      const auto& rgb = colours[face[size_t(y) * 48 + size_t(x)] % 3];
      d.put(c.left + x, c.top + y, rgb[0], rgb[1], rgb[2]);
    }
  }
}

// The progress bar in the window's title: `step` of 10 filled.
Box progressBox(int16_t w, int16_t h) {
  const Box a = firstWindow(w, h);
  // Starts at the window's horizontal middle and is half its width less 8.
  return sized(int16_t(a.left + a.right / 2), int16_t(a.top + 6), a.right / 2 - 8, 12);
}

void drawProgress(Desktop& d, uint32_t step, int16_t w, int16_t h) {
  const Box p = progressBox(w, h);
  d.fill(p, 230, 230, 230);
  // Inner width times the step, capped at 10, over 10. For a 100-wide box and step 3, 96 * 3 / 10
  // gives 28. Steps past 10 stay full.
  const int filled = (p.right - p.left - 4) * int(std::min<uint32_t>(step, 10)) / 10;
  d.fill(sized(int16_t(p.left + 2), int16_t(p.top + 2), filled, 8), 40, 160, 60);
}

// The pointer: an arrow whose pixels invert the desktop under it.
Box arrowBox(std::array<uint16_t, 2> at) {
  return sized(int16_t(at[0]), int16_t(at[1]), kArrowWidth, kArrowHeight);
}

void invertArrow(Desktop& d, std::array<uint16_t, 2> at) {
  for (int y = 0; y < kArrowHeight; ++y) {
    // Row y covers y / 2 + 2 pixels, so row 0 has 2 and row 19 has 11.
    for (int x = 0; x <= y / 2 + 1 && x < kArrowWidth; ++x)
      d.invert(at[0] + x, at[1] + y);
  }
}

}  // namespace

FrameBufferScene buildFrameBufferScene(const SceneOptions& o, int bits) {
  FrameBufferScene scene;
  scene.bits = bits;
  scene.topDown = bits == 16;
  const int16_t w = roundDown4(o.width), h = roundDown4(o.height);
  FrameBufferWriter fb(w, h, bits, scene.topDown);
  Desktop desktop(w, h);
  drawBase(desktop, w, h);
  drawClock(desktop, 0, w, h);
  drawProgress(desktop, 0, w, h);
  {
    MessagePacker pack(scene.recording, o.messageLimit);
    // The set-up and first picture are stamped time 0.
    pack.at(0);
    pack.add(screenSize(w, h));
    pack.add(fb.declare());
    // The first picture in bands down the screen.
    Bytes picture = fb.convert(desktop.pixels());
    // A 600-row screen gives 19 bands, the last clipped to 24 rows.
    for (int16_t top = 0; top < h; top = int16_t(top + kBand)) {
      const Box band{0, top, w, std::min<int16_t>(h, int16_t(top + kBand))};
      pack.add(fb.patch(picture, band, PatchForm::Dictionary));
    }
    auto pointer = pointerAtTime(0, w, h);
    invertArrow(desktop, pointer);
    pack.add(fb.patch(fb.convert(desktop.pixels()), arrowBox(pointer), PatchForm::Xor));

    // Each tick is stamped with its time. A 1000 ms duration gives 25 ticks.
    for (uint32_t t = kPointerPeriodMs; t <= o.durationMs; t += kPointerPeriodMs) {
      pack.at(t);
      // The pointer comes off, the desktop changes under it, and the
      // pointer goes on at its new place.
      invertArrow(desktop, pointer);
      const auto moved = pointerAtTime(t, w, h);
      // At most the clock and the progress bar change on one tick.
      std::array<Box, 2> changed{};
      size_t changes = 0;
      if (t % kClockPeriodMs == 0) {
        drawClock(desktop, t / kClockPeriodMs, w, h);
        changed[changes++] = clockBox(w, h);
      }
      if (t % kProgressPeriodMs == 0) {
        drawProgress(desktop, t / kProgressPeriodMs, w, h);
        changed[changes++] = progressBox(w, h);
      }
      invertArrow(desktop, moved);
      picture = fb.convert(desktop.pixels());
      for (size_t k = 0; k < changes; ++k) {
        // The clock is first only on ticks where it changed. At 2000 ms the clock goes run-length
        // and the progress bar dictionary-coded, while a progress-only tick would put the bar at
        // k=0.
        const bool clock = k == 0 && t % kClockPeriodMs == 0;
        pack.add(
            fb.patch(picture, changed[k], clock ? PatchForm::RunLength : PatchForm::Dictionary));
      }
      // One XOR patch over both arrow boxes covers both removing and placing the arrow.
      pack.add(fb.patch(picture, unite(arrowBox(pointer), arrowBox(moved)), PatchForm::Xor));
      pointer = moved;
    }
  }
  // The writer's copy, updated by every patch above.
  scene.pixels = fb.pixels();
  return scene;
}

DrawingStream frameBufferPatchStream(PatchForm form, uint32_t count, int16_t width, int16_t height,
                                     Box area) {
  DrawingStream stream;
  FrameBufferWriter fb(width, height, 32, false);
  Desktop desktop(width, height);
  drawBase(desktop, width, height);
  const Bytes plain = fb.convert(desktop.pixels());
  // The changed desktop: blocks of 64 x 64 inverted in a chequer.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Inverts 64 x 64 blocks where the block column plus row is even.
      if ((x / 64 + y / 64) % 2 == 0) desktop.invert(x, y);
    }
  }
  const Bytes changed = fb.convert(desktop.pixels());
  {
    MessagePacker pack(stream.setUp, 32000);
    pack.at(0);
    pack.add(screenSize(width, height));
    pack.add(fb.declare());
  }
  MessagePacker pack(stream.work, 32000);
  pack.at(1);
  // Pixel bytes of one patch at 32 bits. A 256 x 256 area gives 262144.
  const uint64_t bytes = uint64_t(area.right - area.left) * uint64_t(area.bottom - area.top) * 4;
  for (uint32_t i = 0; i < count; ++i) {
    // Alternating pictures make every patch after the first differ from the writer's copy.
    const Orders orders = fb.patch(i % 2 ? changed : plain, area, form);
    // Dictionary-coded patches end where the dictionary is full.
    const bool full = std::any_of(orders.begin(), orders.end(), [form](const Bytes& o) {
      // Order 173 is the run-length rectangle that dictionary coding falls back to once the
      // dictionary has no room. Such patches are dropped and not counted.
      return form == PatchForm::Dictionary && o[0] == 173;
    });
    if (full) break;
    pack.add(orders);
    stream.items += bytes;
  }
  return stream;
}

}  // namespace zel::refagent::scene
