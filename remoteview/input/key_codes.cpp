/*
 * Builds the byte records for key and mouse input: a record-type byte, then the fields low byte
 * first. Negative coordinates are written as two's complement.
 */
#include "remoteview/input/key_codes.h"

#include "remoteview/session/send_buffer.h"

namespace zel::remoteview::input {

std::array<uint8_t, 4> keyRecord(uint16_t keyWord, uint8_t scanCode) {
  return {UP_KEY, uint8_t(keyWord), uint8_t(keyWord >> 8), scanCode};
}

// For example, x = -1 gives the bytes 0xFF, 0xFF.
std::array<uint8_t, 6> mouseRecord(uint8_t event, int16_t x, int16_t y) {
  return {UP_MOUSE,   event,
          uint8_t(x), uint8_t(uint16_t(x) >> 8),
          uint8_t(y), uint8_t(uint16_t(y) >> 8)};
}

}  // namespace zel::remoteview::input
