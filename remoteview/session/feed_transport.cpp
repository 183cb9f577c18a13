#include "remoteview/session/feed_transport.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace zel::remoteview {

void FeedTransport::push(std::vector<uint8_t> message) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Item{0, std::move(message)});
  }
  ready_.notify_all();
}

void FeedTransport::pushNotification(int32_t code) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Item{code, {}});
  }
  ready_.notify_all();
}

void FeedTransport::closeWhenDrained() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  ready_.notify_all();
}

std::vector<std::vector<uint8_t>> FeedTransport::sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

bool FeedTransport::waitForSent(size_t count,
                                std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  return sentChanged_.wait_until(lock, deadline, [&] { return sent_.size() >= count; });
}

size_t FeedTransport::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

int32_t FeedTransport::receive(std::span<uint8_t> buffer, int32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                  [&] { return !queue_.empty() || closing_ || woken_; });
  if (queue_.empty()) {
    woken_ = false;
    return closing_ ? kReceiveFailed : 0;
  }
  Item item = std::move(queue_.front());
  queue_.pop_front();
  if (item.notification != 0) return item.notification;
  const size_t n = std::min(item.message.size(), buffer.size());
  if (n > 0) std::memcpy(buffer.data(), item.message.data(), n);
  return int32_t(n);
}

void FeedTransport::wakeReceive() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  ready_.notify_all();
}

bool FeedTransport::send(std::span<const uint8_t> message) {
  {
    std::lock_guard lock(mutex_);
    if (sendFails_) return false;
    sent_.emplace_back(message.begin(), message.end());
  }
  sentChanged_.notify_all();
  return true;
}

}  // namespace zel::remoteview
