#include "remoteview/session/session_thread.h"

#include "remoteview/session/session_loop.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {

void SessionThread::start(ViewSession& session) {
  stop();
  session_ = &session;
  running_ = true;
  thread_ = std::thread([this, &session] {
    runSessionLoop(session);
    running_ = false;
  });
}

void SessionThread::stop() {
  if (session_ && thread_.joinable()) session_->requestStop();
  if (thread_.joinable()) thread_.join();
  session_ = nullptr;
}

}  // namespace zel::remoteview
