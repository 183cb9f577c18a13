// Feeds messages of display orders to a session as its loop does, on a
// true-colour or a palette display, with a window and an offscreen bitmap.
// Input: one byte of set-up (bit 0: palette device; bit 1: no window), then
// messages, each a u16 length and its bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/view_messages.h"
#include "gdi/display.h"
#include "remoteview/session/feed_transport.h"
#include "remoteview/session/session_loop.h"
#include "remoteview/session/view_session.h"
#include "remoteview/stream/dispatcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel::remoteview;
  if (size < 1) return 0;
  const uint8_t setup = data[0];
  std::span<const uint8_t> rest(data + 1, size - 1);
  FeedTransport transport;
  NullViewHost host;
  auto display = (setup & 1) ? zel::gdi::Display::paletteDevice() : zel::gdi::Display::trueColor();
  ViewSession session(transport, host, display);
  session.trace.setSink({});
  session.settings.computerName = "FUZZ";
  session.settings.userName = "fuzz";
  // Keep every picture small so that each input runs quickly.
  session.screen.maxSide = 256;
  session.caches.budget = CacheBudget(uint64_t(4) << 20);
  reinitialiseDrawing(session);
  session.screen.remote = Size{64, 48};
  {
    std::lock_guard lock(session.screen.drawing);
    session.screen.origin = zel::gdi::Point{8, 4};
    if (!(setup & 2)) session.screen.resizeWindow(Size{40, 30});
  }
  const uint8_t init[] = {130, 64, 0, 48, 0, 0};
  dispatchBatch(session, init, false);
  zel::fuzz::forEachMessage(rest,
                            [&](std::span<const uint8_t> m) { dispatchBatch(session, m, false); });
  return 0;
}
