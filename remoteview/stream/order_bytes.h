// Bounds-checked little-endian reads from one order. An order may be cut
// short by the end of its message; a field that lies past the bytes present
// reads as zero and marks the reader short, so handlers never read outside
// the message whatever the agent sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace zel::remoteview {

class OrderBytes {
 public:
  explicit OrderBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t size() const { return bytes_.size(); }
  std::span<const uint8_t> span() const { return bytes_; }
  bool has(size_t offset, size_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  // True once any read asked for bytes that are not there.
  bool short_() const { return short_read_; }

  uint8_t u8(size_t at) const { return has(at, 1) ? bytes_[at] : miss<uint8_t>(); }
  uint16_t u16(size_t at) const {
    return has(at, 2) ? uint16_t(bytes_[at] | (bytes_[at + 1] << 8)) : miss<uint16_t>();
  }
  int16_t i16(size_t at) const { return int16_t(u16(at)); }
  uint32_t u32(size_t at) const {
    if (!has(at, 4)) return miss<uint32_t>();
    return uint32_t(bytes_[at]) | (uint32_t(bytes_[at + 1]) << 8) |
           (uint32_t(bytes_[at + 2]) << 16) | (uint32_t(bytes_[at + 3]) << 24);
  }
  int32_t i32(size_t at) const { return int32_t(u32(at)); }
  // The bytes [at, at + count) that are present (possibly fewer than asked).
  std::span<const uint8_t> tail(size_t at, size_t count) const {
    if (at >= bytes_.size()) return {};
    size_t n = bytes_.size() - at < count ? bytes_.size() - at : count;
    return bytes_.subspan(at, n);
  }
  std::span<const uint8_t> from(size_t at) const {
    return at >= bytes_.size() ? std::span<const uint8_t>{} : bytes_.subspan(at);
  }

 private:
  template <typename T>
  T miss() const {
    short_read_ = true;
    return T{0};
  }
  std::span<const uint8_t> bytes_;
  mutable bool short_read_ = false;
};

// Copies as much of `src` as fits in `room` bytes at `dst`; returns the
// bytes copied. Empty copies touch nothing.
inline size_t copyInto(uint8_t* dst, size_t room, std::span<const uint8_t> src) {
  const size_t n = src.size() < room ? src.size() : room;
  if (n > 0) std::memcpy(dst, src.data(), n);
  return n;
}

}  // namespace zel::remoteview
