#include "remoteview/session/view_session.h"

namespace zel::remoteview {

ViewSession::ViewSession(ViewTransport& t, ViewHost& h, std::shared_ptr<gdi::Display> display,
                         SessionHooks* extra, const HandlerTable* table)
    : transport(t),
      host(h),
      hooks(extra ? *extra : defaultHooks_),
      handlers(table ? *table : defaultHandlers()),
      screen(std::move(display)) {}

ViewSession::~ViewSession() = default;

void ViewSession::requestStop() {
  {
    std::lock_guard lock(stream.wakeLock);
    stream.stop = true;
  }
  stream.wake.notify_all();
}

}  // namespace zel::remoteview
