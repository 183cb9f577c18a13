// The graphics video modes a text-mode agent's picture can be shown in:
// size, colours, and how its video memory is laid out (bit planes of
// width / 8 bytes a row, or one byte per pixel for 256 colours). Console
// and agent read the planes in the same layout.
#pragma once

#include <cstdint>

namespace zel::shared {

struct GraphicsMode {
  uint8_t mode;
  int32_t width, height;
  uint32_t colours;  // 2, 16 or 256
  uint8_t planes;
  uint32_t planeBytes;
};

inline constexpr GraphicsMode kGraphicsModes[] = {
    {13, 320, 200, 16, 4, 8000},  {14, 640, 200, 16, 4, 16000}, {15, 640, 350, 2, 1, 28000},
    {16, 640, 350, 16, 4, 28000}, {17, 640, 480, 2, 1, 38400},  {18, 640, 480, 16, 4, 38400},
    {19, 320, 200, 256, 1, 64000}};

inline constexpr uint32_t kMaxGraphicsPlanes = 4;

// The description of `mode`; none for the modes without one.
constexpr const GraphicsMode* graphicsMode(uint8_t mode) {
  for (const GraphicsMode& m : kGraphicsModes) {
    if (m.mode == mode) return &m;
  }
  return nullptr;
}

// Bytes of one row of a plane.
constexpr uint32_t planeRowBytes(const GraphicsMode& m) {
  return m.colours == 256 ? uint32_t(m.width) : uint32_t(m.width) / 8;
}

}  // namespace zel::shared
