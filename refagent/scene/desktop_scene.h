// The reference agent's desktop: a display-order stream that a session shows
// as a small desktop. A JPEG wallpaper, two windows (32-bit rows sent planar
// and run-length coded, 8-bit rows in their own colours), icons in the
// sixteen default colours, a taskbar stretched from one column, a clock
// drawn from a run-length section every second, pointer shapes from a
// monochrome cursor and from device bitmaps, a pointer that moves every
// 40 ms (its orders in compressed containers), a menu that saves the
// screen under it, shows itself and restores the screen, and a row of
// windows drawn with lines, shapes, patterns, copies and text
// (drawing_windows.h).
//
// Built from the agent's side of the orders; the same options always give
// the same stream.
#pragma once

#include <cstdint>

#include "refagent/scene/order_recording.h"
#include "refagent/scene/order_writer.h"

namespace zel::refagent::scene {

struct SceneOptions {
  int16_t width = 1024;
  int16_t height = 768;
  uint32_t durationMs = 10000;
  // Messages are cut between orders to stay below this many bytes.
  size_t messageLimit = 32000;
  bool containers = true;
};

OrderRecording buildDesktopScene(const SceneOptions& options);

// The last line of text in the desktop's first window, where a service may
// show what the console types (left, top, right, bottom; right and bottom
// exclusive).
Box typingLine(const SceneOptions& options);

// A stream of small orders for measuring: pixel copies from a device bitmap,
// pattern fills and glyph text, `count` orders after a short set-up.
OrderRecording buildSmallOrderStream(uint32_t count, int16_t width, int16_t height);

// `count` draws of a 16 x 16 picture from a DIB slot at changing places.
OrderRecording buildSmallDrawStream(uint32_t count, int16_t width, int16_t height);

}  // namespace zel::refagent::scene
