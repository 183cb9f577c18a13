/*
 * Decodes the two run-length forms that patch a frame buffer. decodeRuns picks the value width
 * from the depth and runs decodeValues, which writes repeated or literal values into out.
 * applyXorRuns follows the same control scheme with single bytes, XORing them into the target
 * instead. Each run is cut to the input bytes present and to the room left in the output.
 */
#include "remoteview/framebuffer/pixel_runs.h"

#include <algorithm>
#include <cstring>

namespace zel::remoteview::framebuffer {
namespace {

template <typename Value>
Value readValue(const uint8_t* at) {
  // memcpy reads values at any alignment, in native byte order.
  Value v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// One depth's form. The loop goes on while more than one value's bytes
// remain (for bytes: while two remain), as the agent's encoder expects.
template <typename Value>
size_t decodeValues(std::span<const uint8_t> data, std::span<uint8_t> out) {
  constexpr size_t kSize = sizeof(Value);
  // The repeat flag is the top bit: 0x80, 0x8000 or 0x80000000. For example, 16-bit c = 0x8005
  // repeats the next value 5 times.
  constexpr Value kRepeat = Value(Value(1) << (8 * kSize - 1));
  constexpr size_t kMinLeft = kSize == 1 ? 2 : kSize + 1;
  const size_t room = out.size() / kSize;
  size_t pos = 0;
  size_t written = 0;  // values
  while (data.size() - pos >= kMinLeft && written < room) {
    const Value c = readValue<Value>(data.data() + pos);
    pos += kSize;
    const size_t count = size_t(c & Value(~kRepeat));
    if (c & kRepeat) {
      // A repeat control without a whole value after it ends decoding.
      if (data.size() - pos < kSize) break;
      const Value v = readValue<Value>(data.data() + pos);
      pos += kSize;
      // A repeat longer than the room left is cut off; the input still moves past its value.
      const size_t n = std::min(count, room - written);
      uint8_t* at = out.data() + written * kSize;
      if constexpr (kSize == 1) {
        std::memset(at, v, n);
      } else {
        for (size_t k = 0; k < n; ++k)
          std::memcpy(at + k * kSize, &v, kSize);
      }
      written += n;
    } else {
      const size_t present = (data.size() - pos) / kSize;
      const size_t n = std::min({count, present, room - written});
      std::memcpy(out.data() + written * kSize, data.data() + pos, n * kSize);
      // Moves past all literal values present, even those dropped for lack of room. Example: 8-bit
      // c = 3 with 2 bytes left copies 2 bytes and ends the input.
      pos += std::min(count, present) * kSize;
      written += n;
    }
  }
  return written * kSize;
}

}  // namespace

size_t decodeRuns(int bitsPerPixel, std::span<const uint8_t> data, std::span<uint8_t> out) {
  switch (bitsPerPixel) {
    case 8:
      return decodeValues<uint8_t>(data, out);
    case 16:
      return decodeValues<uint16_t>(data, out);
    case 32:
      return decodeValues<uint32_t>(data, out);
    default:
      return 0;
  }
}

size_t applyXorRuns(std::span<const uint8_t> data, std::span<uint8_t> target) {
  size_t pos = 0;
  size_t at = 0;
  // Two bytes must remain, so a repeat control always has its value byte.
  while (data.size() - pos >= 2 && at < target.size()) {
    const uint8_t c = data[pos++];
    if (c & 0x80) {
      const uint8_t v = data[pos++];
      const size_t n = std::min(size_t(c & 0x7F), target.size() - at);
      // A zero value changes nothing, but its run is still passed over.
      if (v != 0) {
        for (size_t k = 0; k < n; ++k)
          target[at + k] ^= v;
      }
      at += n;
    } else {
      const size_t n = std::min({size_t(c), data.size() - pos, target.size() - at});
      for (size_t k = 0; k < n; ++k)
        target[at + k] ^= data[pos + k];
      pos += std::min(size_t(c), data.size() - pos);
      at += n;
    }
  }
  return at;
}

}  // namespace zel::remoteview::framebuffer
