// One session of the reboot control on channel 2, run by a thread of its
// own: opens and connects the channel, then receives the agent's answers to
// the reboot request and logs each in the session's messages, until the
// machine reboots, the session is stopped or the connection is lost.
//
// The channel handle is guarded by the session's lock; only the session
// thread opens and closes it, and the request goes out through
// sendRequest() under the lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "transport/zellink.h"

namespace zel::reboot {

class RebootSessionListener {
 public:
  // 0 when the channel connected, else the transport's code (-1 without a
  // handle).
  virtual void started(int32_t state) = 0;
  // A session that connected is over.
  virtual void ended() = 0;

 protected:
  ~RebootSessionListener() = default;
};

class RebootSession {
 public:
  RebootSession(std::string address, RebootSessionListener& listener);
  ~RebootSession();
  RebootSession(const RebootSession&) = delete;
  RebootSession& operator=(const RebootSession&) = delete;

  void start();
  void requestStop();
  bool waitEnded(std::chrono::milliseconds timeout);
  bool ended() const;
  // True once the connect has ended one way or the other (or the session).
  bool connectSettled() const;
  bool waitConnectSettled(std::chrono::milliseconds timeout);

  // Sends the request when the channel is open (false otherwise). The
  // time-out text is what the accepted answer names.
  bool sendRequest(uint32_t timeoutSeconds, const std::string& timeoutText,
                   const std::string& prompt);

  static constexpr int32_t kReceiveSize = 80;
  static constexpr int32_t kReceiveTimeoutMs = 250;

 private:
  void main();
  int32_t open();
  void closeHandle();
  // Handles one received buffer; false when the session is over.
  bool handleAnswers(const uint8_t* data, size_t size);
  void log(uint32_t flags, const std::string& text);
  bool stopRequested() const;

  const std::string address_;
  RebootSessionListener& listener_;

  std::mutex lock_;  // the handle, its sends and logs, the time-out text
  ClientHandle handle_ = nullptr;
  std::string timeoutText_;
  uint32_t abortEvent_ = 0;

  mutable std::mutex stateLock_;
  std::condition_variable stateChanged_;
  bool stop_ = false;
  bool ended_ = false;
  bool settled_ = false;
  std::thread thread_;
};

}  // namespace zel::reboot
