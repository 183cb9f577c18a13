// A bounded queue of messages for the agent's threads: push waits for room,
// pop for a message, and close releases both and drops what is queued.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "refagent/ft_agent_wire.h"

namespace zel::refagent::ft {

class AgentQueue {
 public:
  explicit AgentQueue(size_t capacity) : capacity_(capacity) {}
  bool push(View m) {
    std::unique_lock<std::mutex> hold(lock_);
    room_.wait(hold, [this] { return closed_ || items_.size() < capacity_; });
    if (closed_) return false;
    items_.emplace_back(m.begin(), m.end());
    data_.notify_one();
    return true;
  }
  enum class Pop { Item, TimedOut, Closed };
  Pop pop(Bytes& out, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(lock_);
    if (!data_.wait_for(hold, timeout, [this] { return closed_ || !items_.empty(); })) {
      return Pop::TimedOut;
    }
    if (items_.empty()) return Pop::Closed;
    out = std::move(items_.front());
    items_.pop_front();
    room_.notify_one();
    return Pop::Item;
  }
  // Takes a message only when one is already there; never waits.
  bool tryPop(Bytes& out) {
    std::lock_guard<std::mutex> hold(lock_);
    if (items_.empty()) return false;
    out = std::move(items_.front());
    items_.pop_front();
    room_.notify_one();
    return true;
  }
  void close() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    items_.clear();
    data_.notify_all();
    room_.notify_all();
  }

 private:
  const size_t capacity_;
  std::mutex lock_;
  std::condition_variable data_, room_;
  std::deque<Bytes> items_;
  bool closed_ = false;
};

}  // namespace zel::refagent::ft
