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

}  // namespace zel::remoteview::testing
