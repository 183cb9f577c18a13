// Little-endian fields appended to an order under construction, for the
// order builders of the scene.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zel::refagent::scene {

using Bytes = std::vector<uint8_t>;

// A rectangle of the orders: left, top, right, bottom.
struct Box {
  int16_t left = 0, top = 0, right = 0, bottom = 0;
};

// The clip rectangle that means "no clip".
inline constexpr Box kNoClip{-1, 0, -1, 0};

inline void u8(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
}
inline void u16(Bytes& b, uint32_t v) {
  u8(b, v);
  u8(b, v >> 8);
}
inline void u32(Bytes& b, uint32_t v) {
  u16(b, v);
  u16(b, v >> 16);
}
inline void box(Bytes& b, Box r) {
  u16(b, uint16_t(r.left));
  u16(b, uint16_t(r.top));
  u16(b, uint16_t(r.right));
  u16(b, uint16_t(r.bottom));
}
inline void append(Bytes& b, std::span<const uint8_t> more) {
  b.insert(b.end(), more.begin(), more.end());
}
// Orders whose u16 at offset 1 is their whole length.
inline void sealLength(Bytes& b) {
  b[1] = uint8_t(b.size());
  b[2] = uint8_t(b.size() >> 8);
}

}  // namespace zel::refagent::scene
