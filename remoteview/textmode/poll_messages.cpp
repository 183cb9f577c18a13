/*
 * Packs a PollRequest into the fixed 58-byte request and unpacks a poll reply's header into a
 * PollReply; all 16-bit fields are little-endian on both sides. Keys take bytes 14 to 33, byte 34
 * holds the plane index, byte 35 the mouse count, and mouse events start at byte 36. Byte 8 is
 * never written and stays 0. The reply's cell bytes are not copied: the span points into the
 * caller's buffer, so it is only valid while that buffer lives.
 */
#include "remoteview/textmode/poll_messages.h"

#include <algorithm>

namespace zel::remoteview::textmode {
namespace {

// Low byte first: 0x1234 is written as 0x34, 0x12.
void put16(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}

uint16_t get16(std::span<const uint8_t> b, size_t at) {
  return uint16_t(b[at] | (b[at + 1] << 8));
}

constexpr size_t kKeysAt = 14;
// Ten keys of two bytes fill 14..33, so 34 and 35 sit between the keys and the first mouse event.
constexpr size_t kMouseAt = 36;

}  // namespace

// Bit 0x02 is checked before 0x08, so an event with both bits (0x0A) gives 1.
uint8_t mouseButton(uint8_t event) {
  if (event & 0x02) return 1;
  if (event & 0x08) return 2;
  return 0;
}

std::array<uint8_t, kPollRequestBytes> buildPollRequest(const PollRequest& r) {
  std::array<uint8_t, kPollRequestBytes> b{};
  b[0] = r.codeType;
  b[1] = r.kind;
  put16(&b[2], r.offset);
  put16(&b[4], r.segment);
  put16(&b[6], r.cellBytes);
  b[9] = r.graphics ? 4 : 0;
  b[10] = r.shiftState;
  b[11] = r.keyboardStatus;
  b[12] = r.biosStuffing ? 1 : 0;
  const size_t keys = std::min(r.keys.size(), kMaxKeys);
  // The count byte is one more than the keys written, so a request with no keys carries 1.
  b[13] = uint8_t(keys + 1);
  for (size_t k = 0; k < keys; ++k)
    put16(&b[kKeysAt + 2 * k], r.keys[k]);
  b[34] = r.planeIndex;
  const size_t mice = std::min(r.mouse.size(), kMaxMouseEvents);
  b[35] = uint8_t(mice);
  for (size_t m = 0; m < mice; ++m) {
    // Each event takes six bytes: event, button, x, y; three events end at byte 54.
    uint8_t* at = &b[kMouseAt + 6 * m];
    at[0] = r.mouse[m].event;
    at[1] = mouseButton(r.mouse[m].event);
    put16(at + 2, uint16_t(r.mouse[m].x));
    put16(at + 4, uint16_t(r.mouse[m].y));
  }
  return b;
}

std::optional<PollReply> parsePollReply(std::span<const uint8_t> b) {
  if (b.size() < 2) return std::nullopt;
  PollReply r;
  r.status = b[1];
  // A non-data status such as busy needs only two bytes; its other fields keep their defaults.
  if (r.status != kStatusData) return r;
  if (b.size() < kReplyHeaderBytes) return std::nullopt;
  r.rowsLessOne = b[4];
  r.videoMode = b[5];
  r.position = get16(b, 8);
  r.nextOffset = get16(b, 10);
  r.cursor = get16(b, 12);
  r.keepMask = b[14];
  r.keyboardStatus = b[15];
  r.flags = b[16];
  r.cells = b.subspan(kReplyHeaderBytes);
  return r;
}

}  // namespace zel::remoteview::textmode
