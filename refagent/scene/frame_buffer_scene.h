// The reference agent's desktop sent as pixels: the same wallpaper, first
// window, taskbar and clock as the desktop drawn with orders, in a frame
// buffer of 8, 16 or 32 bits per pixel. The first picture goes as
// dictionary-coded bands (run-length rectangles once the dictionary is
// full), the pointer moves every 40 ms as XOR patches, the clock changes
// every second as a run-length rectangle and a progress bar in the window
// grows every two seconds as a dictionary-coded rectangle.
//
// Built from the agent's side of the orders; the same options always give
// the same stream.
#pragma once

#include "refagent/scene/desktop_scene.h"
#include "refagent/scene/field_writer.h"
#include "refagent/scene/order_recording.h"

namespace zel::refagent::scene {

struct FrameBufferScene {
  OrderRecording recording;
  // The frame buffer's bytes at the end (rows padded to 32 bits, in memory
  // order: bottom-up for 8 and 32 bits, top-down for 16).
  Bytes pixels;
  int bits = 32;
  bool topDown = false;
};

// bits: 8, 16 or 32.
FrameBufferScene buildFrameBufferScene(const SceneOptions& options, int bits);

}  // namespace zel::refagent::scene
