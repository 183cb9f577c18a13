// The session thread: runs the session loop of one session until it ends or
// is stopped. The owner stops it (or lets it end) before the session and its
// window go away; the destructor stops and joins it.
#pragma once

#include <atomic>
#include <thread>

namespace zel::remoteview {

class ViewSession;

class SessionThread {
 public:
  SessionThread() = default;
  ~SessionThread() { stop(); }
  SessionThread(const SessionThread&) = delete;
  SessionThread& operator=(const SessionThread&) = delete;

  void start(ViewSession& session);
  // Asks the loop to stop and waits for the thread.
  void stop();
  bool running() const { return running_; }

 private:
  ViewSession* session_ = nullptr;
  std::thread thread_;
  std::atomic<bool> running_{false};
};

}  // namespace zel::remoteview
