// Feeds text-screen orders (134 cell data, 135 size, 137 cursor, 179 font
// flag) to a session, in the 8-bit form or, for an NEC agent, the 16-bit
// form with its conversions, then repaints the window from the planes.
// Input: one byte of set-up (bit 0: NEC cells; bit 1: code page 932), then
// messages, each a u16 length and its bytes.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

#include "fuzz/view_messages.h"
#include "gdi/display.h"
#include "remoteview/session/feed_transport.h"
#include "remoteview/session/view_session.h"
#include "remoteview/stream/dispatcher.h"
#include "remoteview/textmode/text_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel::remoteview;
  if (size < 1) return 0;
  const uint8_t setup = data[0];
  std::span<const uint8_t> rest(data + 1, size - 1);
  FeedTransport transport;
  NullViewHost host;
  ViewSession session(transport, host, zel::gdi::Display::trueColor());
  session.trace.setSink({});
  session.textMode.architecture = (setup & 1) ? 0x0200 : 0;
  session.textMode.codePage = (setup & 2) ? 932 : 437;
  session.screen.resizeWindow(Size{96, 48});
  session.screen.origin = zel::gdi::Point{int32_t(setup >> 4), int32_t(setup >> 6)};
  zel::fuzz::forEachMessage(rest,
                            [&](std::span<const uint8_t> m) { dispatchBatch(session, m, false); });
  std::lock_guard lock(session.screen.drawing);
  textmode::repaintText(session, zel::gdi::Rect{0, 0, 96, 48});
  return 0;
}
