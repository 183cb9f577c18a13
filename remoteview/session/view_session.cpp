#include "remoteview/session/view_session.h"

namespace zel::remoteview {

ViewSession::ViewSession(ViewTransport& t, ViewHost& h, std::shared_ptr<gdi::Display> display,
                         SessionHooks* extra, const HandlerTable* table)
    : transport(t),
      host(h),
      hooks(extra ? *extra : defaultHooks_),
      handlers(table ? *table : defaultHandlers()),
      screen(std::move(display)) {
  // Records gathered by the window's thread leave in the cycle they end.
  upstream.setWaker([this] {
    transport.wakeReceive();
    // The text-mode exchange waits for its next poll on the wake.
    { std::lock_guard lock(stream.wakeLock); }
    stream.wake.notify_all();
  });
}

ViewSession::~ViewSession() = default;

void ViewSession::requestStop() {
  {
    std::lock_guard lock(stream.wakeLock);
    stream.stop = true;
  }
  stream.wake.notify_all();
  transport.wakeReceive();
  if (stream.mode == SessionMode::TextMode) transport.cancelRequest();
}

}  // namespace zel::remoteview
