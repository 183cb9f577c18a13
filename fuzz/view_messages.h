// The messages of the view fuzz targets' inputs: each a u16 length and its
// bytes (a last message cut short by the end of the input is used as it is).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zel::fuzz {

template <typename F>
void forEachMessage(std::span<const uint8_t> rest, F&& message) {
  while (rest.size() >= 2) {
    const size_t length = rest[0] | (size_t(rest[1]) << 8);
    rest = rest.subspan(2);
    const size_t n = length < rest.size() ? length : rest.size();
    message(rest.first(n));
    rest = rest.subspan(n);
  }
}

}  // namespace zel::fuzz
