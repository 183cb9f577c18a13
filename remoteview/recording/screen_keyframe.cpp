/*
 * Converts between a session's offscreen surface and keyframe payloads. captureKeyframe reads the
 * surface under the drawing mutex into 0x00RRGGBB pixels and compresses them after releasing it.
 * restoreKeyframe first makes a screen of the keyframe's size, when the current one differs, by
 * dispatching a screen size order. It then writes the pixels back in the surface's raw format
 * under the mutex.
 */
#include "remoteview/recording/screen_keyframe.h"

#include <mutex>

#include "gdi/color.h"
#include "remoteview/session/view_session.h"
#include "remoteview/stream/dispatcher.h"
#include "remoteview/stream/order_table.h"

namespace zel::remoteview::recording {
namespace {

uint32_t pixelOf(gdi::ColorRef c) {
  // For example, red 0x12, green 0x34 and blue 0x56 give 0x00123456.
  return (uint32_t(gdi::redOf(c)) << 16) | (uint32_t(gdi::greenOf(c)) << 8) | gdi::blueOf(c);
}

gdi::ColorRef colourOf(uint32_t pixel) {
  return gdi::rgb(uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel));
}

}  // namespace

std::vector<uint8_t> captureKeyframe(ViewSession& session) {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  {
    std::lock_guard lock(session.screen.drawing);
    const gdi::Surface* screen = session.screen.offscreen();
    if (!screen) return {};
    width = screen->width();
    height = screen->height();
    // Screens outside 1 to 8192 on a side give no keyframe, matching encodeKeyframe's limits.
    if (width < 1 || height < 1 || width > kMaxKeyframeSide || height > kMaxKeyframeSide) {
      return {};
    }
    pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
      uint32_t* row = pixels.data() + size_t(y) * size_t(width);
      // Each row is read in raw form, then converted in place to the format's pixel layout.
      screen->readRow(y, 0, width, row);
      for (int x = 0; x < width; ++x)
        row[x] = pixelOf(screen->colorOfRaw(row[x]));
    }
  }
  // Compressed outside the lock, so the window can paint meanwhile.
  return encodeKeyframe(width, height, pixels);
}

bool restoreKeyframe(ViewSession& session, const KeyframePixels& keyframe) {
  const auto sameSize = [&](const gdi::Surface* screen) {
    return screen && screen->width() == keyframe.width && screen->height() == keyframe.height;
  };
  bool resize = false;
  {
    std::lock_guard lock(session.screen.drawing);
    // The lock is released before the screen size order is dispatched.
    resize = !sameSize(session.screen.offscreen());
  }
  // A screen of the right size keeps its kind (a frame buffer stays one).
  if (resize) {
    // The order code followed by width and height as 16-bit little-endian values.
    const uint8_t size[5] = {CMD_SCREEN_SIZE, uint8_t(keyframe.width), uint8_t(keyframe.width >> 8),
                             uint8_t(keyframe.height), uint8_t(keyframe.height >> 8)};
    dispatchBatch(session, size, false);
  }
  std::lock_guard lock(session.screen.drawing);
  gdi::Surface* screen = session.screen.offscreen();
  // Checked again, since the dispatched order may not have produced a screen of that size.
  if (!sameSize(screen)) return false;
  std::vector<uint32_t> row(size_t(keyframe.width));
  for (int y = 0; y < keyframe.height; ++y) {
    const uint32_t* from = keyframe.pixels.data() + size_t(y) * size_t(keyframe.width);
    // Each pixel is converted to the surface's raw form, and the whole row is written at once.
    for (int x = 0; x < keyframe.width; ++x)
      row[size_t(x)] = screen->rawOfColor(colourOf(from[x]));
    screen->writeRow(y, 0, keyframe.width, row.data());
  }
  return true;
}

}  // namespace zel::remoteview::recording
