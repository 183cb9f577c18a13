// Hand-built display orders and messages for the tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace zel::remoteview::testing {

class Bytes {
 public:
  Bytes() = default;
  Bytes(std::initializer_list<uint8_t> init) : b_(init) {}

  Bytes& u8(uint32_t v) {
    b_.push_back(uint8_t(v));
    return *this;
  }
  Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
  Bytes& i16(int32_t v) { return u16(uint32_t(v) & 0xFFFF); }
  Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
  Bytes& i32(int32_t v) { return u32(uint32_t(v)); }
  Bytes& fill(size_t n, uint8_t v) {
    b_.insert(b_.end(), n, v);
    return *this;
  }
  Bytes& add(std::span<const uint8_t> more) {
    b_.insert(b_.end(), more.begin(), more.end());
    return *this;
  }
  Bytes& add(const Bytes& more) { return add(more.b_); }
  // Writes the total length as a u16 at `at` (orders whose length field
  // counts the whole order).
  Bytes& patchLength16(size_t at) {
    b_[at] = uint8_t(b_.size());
    b_[at + 1] = uint8_t(b_.size() >> 8);
    return *this;
  }

  const std::vector<uint8_t>& vec() const { return b_; }
  std::span<const uint8_t> span() const { return b_; }
  size_t size() const { return b_.size(); }
  operator std::vector<uint8_t>() const { return b_; }

 private:
  std::vector<uint8_t> b_;
};

// Order 124 for an uncompressed DIB of `bits` per pixel with `colours`
// table entries; a negative height is a top-down section.
inline Bytes dibCreate(uint16_t slot, uint16_t width, int16_t height, uint8_t bits,
                       uint16_t colours = 0) {
  const uint32_t stride = (uint32_t(bits) * width + 31) / 32 * 4;
  const uint32_t rows = uint32_t(height < 0 ? -height : height);
  return Bytes{124}
      .u16(slot)
      .u16(width)
      .i16(height)
      .u16(0)
      .u8(bits)
      .u8(0)
      .u32(stride * rows)
      .u16(colours);
}

}  // namespace zel::remoteview::testing
