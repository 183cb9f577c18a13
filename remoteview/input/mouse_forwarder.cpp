/*
 * Turns the window's mouse handlers into six-byte mouse records for the agent. Each handler marks
 * the view active and, unless a check drops the event, calls mouseEvent. mouseEvent reads the
 * origin, scale and remote size under the screen's drawing lock, converts the point and appends
 * the record to the session's send buffer. Moves are coalesced through appendMouseMove, while
 * button records go through append.
 */
#include "remoteview/input/mouse_forwarder.h"

#include <mutex>
#include <optional>

#include "platform/system/tick_count.h"
#include "remoteview/input/key_codes.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview::input {
MouseForwarder::MouseForwarder(ViewSession& session) : session_(session) {}

void MouseForwarder::setScale(int32_t horizontal, int32_t vertical) {
  ScreenState& screen = session_.screen;
  std::lock_guard lock(screen.drawing);
  screen.scale = ViewScale{eighths(horizontal), eighths(vertical)};
  screen.setViewOrigin(screen.viewOrigin);
}

bool MouseForwarder::takesInput() const {
  if (!session_.screen.focus) return false;
  std::lock_guard lock(session_.screen.drawing);
  return !session_.screen.mouseBlock;
}

void MouseForwarder::move(gdi::Point client) {
  session_.screen.viewActive = true;
  // moves_ starts at 0 and focusGained resets it to 0, so the first move after either is dropped:
  // the counter goes from 0 to 1 and the method returns, and the next move is forwarded.
  if (moves_++ == 0) return;
  if (takesInput()) mouseEvent(kMouseMove, client);
}

void MouseForwarder::leftDown(gdi::Point client) {
  session_.screen.viewActive = true;
  if (!takesInput()) return;
  // A move to the click point goes first, so the agent's pointer is there before the button goes
  // down.
  mouseEvent(kMouseMove, client);
  mouseEvent(kMouseLeftDown, client);
}

void MouseForwarder::leftDoubleClick(gdi::Point client) {
  session_.screen.viewActive = true;
  mouseEvent(kMouseLeftDown, client);
}

void MouseForwarder::leftUp(gdi::Point client) {
  session_.screen.viewActive = true;
  mouseEvent(kMouseLeftUp, client);
}

void MouseForwarder::rightDown(gdi::Point client) {
  session_.screen.viewActive = true;
  if (takesInput()) mouseEvent(kMouseRightDown, client);
}

void MouseForwarder::rightUp(gdi::Point client) {
  session_.screen.viewActive = true;
  mouseEvent(kMouseRightUp, client);
}

void MouseForwarder::mouseEvent(uint8_t event, gdi::Point client) {
  ScreenState& screen = session_.screen;
  screen.lastLocalInputTick = system::tickCount();
  if (SessionMode(session_.stream.mode) == SessionMode::Idle || !screen.focus) return;
  std::optional<gdi::Point> at;
  Size remote;
  {
    std::lock_guard lock(screen.drawing);
    at = windowToRemote(client, screen.viewOrigin, screen.scale);
    remote = screen.remote;
  }
  if (!at) return;
  const gdi::Point p = *at;
  const std::array<uint8_t, 6> record = mouseRecord(event, int16_t(p.x), int16_t(p.y));
  if (event == kMouseMove) {
    // A move to the point last sent adds nothing, whether that point came from a move or from a
    // button.
    if (lastKnown_ && p == last_) return;
    const bool inside = p.x >= 0 && p.y >= 0 && p.x < remote.width && p.y < remote.height;
    if (!inside) return;
    if (session_.upstream.appendMouseMove(record) < 0) return;
  } else {
    if (session_.upstream.append(record) < 0) return;
    session_.upstream.setLastMouseMove(-1);
  }
  last_ = p;
  lastKnown_ = true;
}

}  // namespace zel::remoteview::input
