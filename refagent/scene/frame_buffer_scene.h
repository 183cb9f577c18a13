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
#include "refagent/scene/drawing_streams.h"
#include "refagent/scene/field_writer.h"
#include "refagent/scene/frame_buffer_writer.h"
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

// Patches of one form for measuring, on a 32-bit frame buffer of width x
// height holding the desktop: the set-up declares it, the work patches
// `area` of it `count` times with the desktop and a changed desktop in turn.
// Items are the pixel bytes the patches write. Dictionary-coded patches end
// when the dictionary is full.
DrawingStream frameBufferPatchStream(PatchForm form, uint32_t count, int16_t width, int16_t height,
                                     Box area);

}  // namespace zel::refagent::scene
