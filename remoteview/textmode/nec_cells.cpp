/*
 * Converts the 16-bit cells of NEC agents into attribute and character bytes. necAttribute maps
 * one attribute value through an eight-entry colour table. NecCharacters::next is stateful. It is
 * called once per cell in order, and it holds the trail byte of a two-byte code so the following
 * call returns it.
 */
#include "remoteview/textmode/nec_cells.h"

#include <array>

namespace zel::remoteview::textmode {
namespace {

constexpr std::array<uint8_t, 8> kNecColours = {0, 9, 12, 13, 10, 11, 14, 15};
constexpr uint8_t kSpace = 32;

}  // namespace

uint8_t necAttribute(uint16_t value) {
  // Bits 5..7 pick the colour and bit 2 reverses it. For example, 0x41 gives table entry 2, and
  // 0x45 gives the same entry shifted into the high nibble.
  const uint8_t colour = kNecColours[(value >> 5) & 7];
  const bool reverse = (value & 4) != 0;
  if (value & 1) return reverse ? uint8_t(colour << 4) : colour;
  // Multiplying by 17 copies the colour into both nibbles.
  return reverse ? uint8_t(colour * 17) : 0;
}

uint8_t NecCharacters::next(uint16_t value) {
  // Single bytes here cover the ranges the computed lead bytes take (first 0x21 gives 0x81, 0x5E
  // gives 0x9F, 0x5F gives 0xE0). Such a byte is shown as a space, and any pending trail byte is
  // dropped.
  if (value == 0) value = kSpace;
  if (value < 256) {
    pending_.reset();
    const auto byte = uint8_t(value);
    return (byte >= 0x81 && byte <= 0x9F) || byte >= 0xE0 ? kSpace : byte;
  }
  // The cell after a lead byte gets the held trail byte, whatever its own value.
  if (pending_) {
    const uint8_t trail = *pending_;
    pending_.reset();
    return trail;
  }
  const int first = (value & 0xFF) + 0x20;
  const int second = value >> 8;
  switch (first) {
    case 0x29:
      return uint8_t(second);
    case 0x2A:
      return value < 0x6000 ? uint8_t(second - 128) : kSpace;
    case 0x2B:
      return kSpace;
    default:
      break;
  }
  // For example, value 0x2130 gives first 0x50 and second 0x21. That yields lead 0x98 and trail
  // 0x21+0x7E, which is 0x9F.
  const int lead = ((first + 1) >> 1) + (first <= 0x5E ? 0x70 : 0xB0);
  const int trail = second + ((first & 1) ? (second >= 0x60 ? 0x20 : 0x1F) : 0x7E);
  pending_ = uint8_t(trail);
  return uint8_t(lead);
}

}  // namespace zel::remoteview::textmode
