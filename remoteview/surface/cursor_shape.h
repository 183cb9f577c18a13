// A pointer shape as the agent describes it, independent of any window
// system: a monochrome cursor (AND and XOR masks) or a colour one (colour
// pixels and an AND mask). The screen window turns it into a real cursor.
#pragma once

#include <cstdint>
#include <vector>

namespace zel::remoteview {

struct CursorShape {
  enum class Kind : uint8_t { Monochrome, Colour };
  Kind kind = Kind::Monochrome;
  int32_t width = 0;
  int32_t height = 0;
  int32_t hotX = 0;
  int32_t hotY = 0;
  // One byte per pixel, rows top-down: the AND mask (1 keeps the screen)
  // and, for monochrome cursors, the XOR mask (1 inverts or whitens).
  std::vector<uint8_t> andMask;
  std::vector<uint8_t> xorMask;
  // Colour cursors: 0x00RRGGBB per pixel, rows top-down.
  std::vector<uint32_t> colour;
};

}  // namespace zel::remoteview
