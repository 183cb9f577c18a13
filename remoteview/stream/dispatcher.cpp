#include "remoteview/stream/dispatcher.h"

#include <chrono>
#include <mutex>

#include "remoteview/session/view_session.h"
#include "remoteview/stream/order_table.h"

namespace zel::remoteview {
namespace {

// A long batch (thousands of full-screen fills in one message) would hold
// the drawing mutex and the upstream records for as long as it draws: the
// window could not paint, mouse input would wait for the mutex and keys would
// wait in the send buffer. So every kSlice of drawing the batch shows what it
// drew, sends the records waiting and lets the window have the mutex before
// it goes on; the clock is read every kOrdersBetweenLooks orders. Key and
// mouse records waiting, and the window waiting for the mutex (to paint what
// was shown, or to forward the mouse), end a slice after kInputSlice already
// (the clock is then read after every order), so that input leaves and
// drawing shows at once under a flood of orders too, while a flood of input
// or paints still leaves the batch a millisecond of drawing at a time.
constexpr auto kSlice = std::chrono::milliseconds(20);
constexpr auto kInputSlice = std::chrono::milliseconds(1);
constexpr uint32_t kOrdersBetweenLooks = 8;

void showDrawn(ViewSession& s) {
  if (s.screen.windowDrawn.empty()) return;
  s.host.windowDrawn(s.screen.windowDrawn);
  s.screen.windowDrawn = gdi::Rect{};
}

void endSliceWhenDue(ViewSession& s) {
  StreamState& st = s.stream;
  if (st.batchHold == nullptr) return;
  // While records wait, the clock is read after every order: one order may
  // take milliseconds.
  const bool waited = s.upstream.waiting() || s.screen.drawing.contended();
  if (++st.ordersInSlice < kOrdersBetweenLooks && !waited) return;
  st.ordersInSlice = 0;
  const auto drawn = std::chrono::steady_clock::now() - st.sliceStart;
  if (drawn < kSlice && !(waited && drawn >= kInputSlice)) return;
  showDrawn(s);
  st.batchHold->unlock();
  if (!st.reinitialise && !st.agentSwitch && !s.upstream.flush(s.transport)) {
    st.upstreamLost = true;
  }
  s.screen.drawing.letWaitersIn();
  st.batchHold->lock();
  st.sliceStart = std::chrono::steady_clock::now();
}

// Runs one order on the surfaces its table entry names; returns the length
// a Continued handler reported (0 when no handler ran).
int64_t runOrder(ViewSession& s, const OrderInfo& info, OrderHandler handler,
                 const OrderBytes& order) {
  if (!handler) return 0;
  ScreenState& screen = s.screen;
  const DrawPass offscreen{Pass::Offscreen, screen.offscreenDc.get(), gdi::Point{}, true};
  const DrawPass window{Pass::Window, screen.windowDc.get(), screen.origin, true};
  auto second = [](DrawPass pass) {
    pass.first = false;
    return pass;
  };
  switch (info.passes) {
    case Passes::None:
      return handler(s, order, DrawPass{});
    case Passes::OffscreenWindow:
      handler(s, order, offscreen);
      handler(s, order, second(window));
      return 0;
    case Passes::WindowOffscreen:
      handler(s, order, window);
      handler(s, order, second(offscreen));
      return 0;
    case Passes::Window:
      handler(s, order, window);
      return 0;
    case Passes::Offscreen:
      handler(s, order, offscreen);
      return 0;
  }
  return 0;
}

void runBatch(ViewSession& s, std::span<const uint8_t> batch) {
  StreamState& stream = s.stream;
  const size_t received = batch.size();
  size_t pos = 0;
  while (pos < received) {
    const uint8_t code = batch[pos];
    const std::span<const uint8_t> rest = batch.subspan(pos);
    const OrderInfo& info = orderInfo(code);
    int64_t length = orderLength(rest);
    if (info.name == nullptr) {
      ++stream.invalidOrders;
      s.trace(1, "Received invalid command: %d.\tPrevious: %d", code, stream.previousCode);
      if (length <= 0) return;  // below 182, or a length that cannot advance
    } else if (info.rule == LengthRule::EndsBatch) {
      runOrder(s, info, s.handlers.get(code), OrderBytes(rest.first(1)));
      stream.previousCode = code;
      ++stream.ordersRun;
      s.trace(2, "Removed a negative amount from buffer!  Command: %d", code);
      return;
    } else {
      const bool continued = length == kContinuedLength;
      if (!continued && length <= 0) {
        s.trace(2, "Removed a negative amount from buffer!  Command: %d", code);
        return;
      }
      const size_t present =
          continued ? rest.size() : size_t(std::min<int64_t>(length, int64_t(rest.size())));
      if (present < info.fixedPart) {
        s.trace(2, "Buffer Pos: %d.\tLength: %d", int(pos), int(received));
        return;
      }
      const int64_t reported =
          runOrder(s, info, s.handlers.get(code), OrderBytes(rest.first(present)));
      if (continued) {
        length = reported;
        if (length <= 0) {
          s.trace(2, "Removed a negative amount from buffer!  Command: %d", code);
          return;
        }
      }
      stream.previousCode = code;
      ++stream.ordersRun;
      endSliceWhenDue(s);
    }
    if (length > int64_t(received - pos)) {
      s.trace(2, "Removed too much from buffer.  Previous command: %d", stream.previousCode);
      return;
    }
    pos += size_t(length);
  }
}

}  // namespace

void dispatchBatch(ViewSession& s, std::span<const uint8_t> batch, bool held) {
  if (held) {
    runBatch(s, batch);
    return;
  }
  // The session thread waits for the painting to finish: letting a batch run
  // beside a resize would free the pixels it draws on. A paint asked for by
  // the batch before goes first.
  s.screen.drawing.letWaitersIn();
  std::unique_lock hold(s.screen.drawing);
  StreamState& st = s.stream;
  struct Forget {
    StreamState& st;
    ~Forget() { st.batchHold = nullptr; }
  } forget{st};
  st.batchHold = &hold;
  st.sliceStart = std::chrono::steady_clock::now();
  st.ordersInSlice = 0;
  runBatch(s, batch);
  showDrawn(s);
}

}  // namespace zel::remoteview
