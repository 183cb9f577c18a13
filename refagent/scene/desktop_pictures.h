// The pictures and places of the reference agent's desktop, shared by the
// desktop drawn with orders and the one sent as pixels: the wallpaper, the
// first window, the clock face, where the pointer is, and the desktop's
// geometry.
#pragma once

#include <array>
#include <cstdint>

#include "refagent/scene/field_writer.h"
#include "refagent/scene/message_packer.h"

namespace zel::refagent::scene {

// v rounded down to a multiple of 4, at least 4.
int16_t roundDown4(int v);
// The first window's place on a desktop of w x h: left and top, then its
// width and height (in the right and bottom fields).
Box firstWindow(int16_t w, int16_t h);
// The wallpaper in RGB bytes, rows top-down.
Bytes wallpaper(int w, int h);
// A window in 32-bit pixels (blue, green, red, 0), rows top-down.
Bytes windowPicture(int w, int h, Numbers& numbers);
// The 48 x 16 clock face for second `s`, one byte a pixel: 0 background, 1
// and 2 the blocks.
Bytes clockPicture(uint32_t s);
// Where the pointer is at `ms`: a slow figure of eight over the desktop.
std::array<uint16_t, 2> pointerAtTime(uint32_t ms, int16_t w, int16_t h);

}  // namespace zel::refagent::scene
