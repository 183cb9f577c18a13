// The session threads of a control: the current run and the runs that did
// not end within the wait when they were stopped, which are kept aside and
// joined when the control goes, so that no thread outlives its control.
//
// A run is a Session (with requestStop(), ended() and waitEnded(timeout))
// and the Port through which its thread reports to the control, made for
// the run's id. Call everything on the control's thread. Header-only; the
// control links Qt.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/components/host_thread_wait.h"

namespace zel::components {

template <typename Session, typename Port>
class SessionRuns {
 public:
  SessionRuns() = default;
  SessionRuns(const SessionRuns&) = delete;
  SessionRuns& operator=(const SessionRuns&) = delete;
  // Stops every run and waits for all their threads.
  ~SessionRuns() { stopAll(); }

  // Makes the port (makePort(id)) and the session (makeSession(port)) of a
  // new run, which becomes the current one, and starts it. The current run
  // must have been stopped first.
  template <typename MakePort, typename MakeSession>
  void start(MakePort makePort, MakeSession makeSession) {
    std::erase_if(retired_, [](const std::unique_ptr<Run>& run) { return run->session->ended(); });
    auto run = std::make_unique<Run>();
    run->id = ++lastId_;
    run->port = makePort(run->id);
    run->session = makeSession(*run->port);
    current_ = std::move(run);
    current_->session->start();
  }

  // Stops the current run and waits up to `wait` for it (serving the host's
  // events meanwhile); false when it did not end and was kept aside.
  bool stopCurrent(std::chrono::milliseconds wait) {
    if (!current_) return true;
    current_->session->requestStop();
    if (waitFor(*current_->session, wait)) {
      current_.reset();
      return true;
    }
    retired_.push_back(std::move(current_));
    return false;
  }

  void stopAll() {
    if (current_) current_->session->requestStop();
    for (auto& run : retired_)
      run->session->requestStop();
    // Every wait of a stopped session ends soon.
    for (auto& run : retired_)
      (void)waitFor(*run->session, std::chrono::hours(1));
    if (current_) (void)waitFor(*current_->session, std::chrono::hours(1));
    current_.reset();
    retired_.clear();
  }

  Session* current() const { return current_ ? current_->session.get() : nullptr; }
  bool isCurrent(uint64_t runId) const { return current_ && current_->id == runId; }

 private:
  struct Run {
    uint64_t id = 0;
    std::unique_ptr<Port> port;
    std::unique_ptr<Session> session;
    ~Run() {
      session.reset();  // joins the thread, which may still talk to the port
      port.reset();
    }
  };

  static bool waitFor(Session& session, std::chrono::milliseconds timeout) {
    return waitServingHostEvents(
        [&session] { return session.ended(); },
        [&session](std::chrono::milliseconds t) { return session.waitEnded(t); }, timeout);
  }

  std::unique_ptr<Run> current_;
  std::vector<std::unique_ptr<Run>> retired_;
  uint64_t lastId_ = 0;
};

}  // namespace zel::components
