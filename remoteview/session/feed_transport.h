// A transport fed in-process: messages and notifications queued by a test,
// a replay tool or a benchmark are received in order, and what the session
// sends is kept. Receiving waits on a condition variable, never polls.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "remoteview/session/view_transport.h"

namespace zel::remoteview {

class FeedTransport final : public ViewTransport {
 public:
  // A message for the session.
  void push(std::vector<uint8_t> message);
  // A notification (kReceiveViewReset, kReceiveSessionEnd, kReceiveFailed).
  void pushNotification(int32_t code);
  // Once the queue is empty, receive() reports a failed session.
  void closeWhenDrained();

  void setOsType(int32_t osType) { osType_ = osType; }
  void setVersion(int32_t version) { version_ = version; }
  void setProtocolType(int32_t type) { protocolType_ = type; }
  void setSendFails(bool fails) { sendFails_ = fails; }

  std::vector<std::vector<uint8_t>> sent() const;
  // Waits until at least `count` messages were sent or `deadline` passes;
  // true when they were.
  bool waitForSent(size_t count, std::chrono::steady_clock::time_point deadline) const;
  size_t pending() const;
  int resets() const { return resets_; }
  int securityResets() const { return securityResets_; }

  int32_t receive(std::span<uint8_t> buffer, int32_t timeoutMs) override;
  void wakeReceive() override;
  bool send(std::span<const uint8_t> message) override;
  void reset() override { ++resets_; }
  int32_t osType() override { return osType_; }
  int32_t version() override { return version_; }
  int32_t protocolType() override { return protocolType_; }
  void resetSecurity() override { ++securityResets_; }

 private:
  struct Item {
    int32_t notification = 0;  // 0: a message
    std::vector<uint8_t> message;
  };
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  mutable std::condition_variable sentChanged_;
  std::deque<Item> queue_;
  bool closing_ = false;
  bool woken_ = false;
  std::vector<std::vector<uint8_t>> sent_;
  int32_t osType_ = 2;
  int32_t version_ = 0x0800;
  int32_t protocolType_ = 3;
  bool sendFails_ = false;
  int resets_ = 0;
  int securityResets_ = 0;
};

}  // namespace zel::remoteview
