// Feeds messages of display orders to a session in frame-buffer mode: a
// small frame buffer of the depth and row order the input chooses is
// declared first, so that the patch orders (173, 175, 182 and its
// continuations) and the show order reach its pixels at once.
// Input: one byte of set-up (bits 0-1: 8, 16, 32 or 4 bits per pixel; bit 2:
// top-down rows; bit 3: no window), then messages, each a u16 length and its
// bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gdi/display.h"
#include "remoteview/session/feed_transport.h"
#include "remoteview/session/session_loop.h"
#include "remoteview/session/view_session.h"
#include "remoteview/stream/dispatcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v);
  put16(b, v >> 16);
}

// Order 172 for a 37 x 23 frame buffer (a width whose rows need padding).
std::vector<uint8_t> declareOrder(uint16_t bits, bool topDown) {
  std::vector<uint8_t> b{172};
  put32(b, 40);
  put32(b, 37);
  put32(b, uint32_t(topDown ? -23 : 23));
  put16(b, 1);
  put16(b, bits);
  for (int i = 0; i < 6; ++i)
    put32(b, 0);
  if (bits <= 8) {
    for (uint32_t i = 0; i < (1u << bits); ++i)
      put32(b, i * 0x010203);
  }
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel::remoteview;
  if (size < 1) return 0;
  const uint8_t setup = data[0];
  std::span<const uint8_t> rest(data + 1, size - 1);
  FeedTransport transport;
  NullViewHost host;
  ViewSession session(transport, host, zel::gdi::Display::trueColor());
  session.trace.setSink({});
  session.settings.computerName = "FUZZ";
  session.settings.userName = "fuzz";
  session.screen.maxSide = 256;
  reinitialiseDrawing(session);
  {
    std::lock_guard lock(session.screen.drawing);
    session.screen.origin = zel::gdi::Point{3, 2};
    if (!(setup & 8)) session.screen.resizeWindow(Size{30, 20});
  }
  const uint8_t init[] = {130, 37, 0, 23, 0, 0};
  dispatchBatch(session, init, false);
  const uint16_t depths[] = {8, 16, 32, 4};
  dispatchBatch(session, declareOrder(depths[setup & 3], (setup & 4) != 0), false);
  while (rest.size() >= 2) {
    const size_t length = rest[0] | (size_t(rest[1]) << 8);
    rest = rest.subspan(2);
    const size_t n = length < rest.size() ? length : rest.size();
    dispatchBatch(session, rest.first(n), false);
    rest = rest.subspan(n);
  }
  return 0;
}
