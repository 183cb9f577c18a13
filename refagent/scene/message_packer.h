// Cutting a stream of orders into timed messages, and the small
// deterministic number generator the scene's pictures and streams use.
#pragma once

#include <cstdint>

#include "refagent/scene/order_recording.h"
#include "refagent/scene/order_writer.h"

namespace zel::refagent::scene {

// Cuts orders into timed messages below a size limit, between orders.
class MessagePacker {
 public:
  MessagePacker(OrderRecording& out, size_t limit) : out_(out), limit_(limit) {}
  ~MessagePacker() { flush(); }
  MessagePacker(const MessagePacker&) = delete;
  MessagePacker& operator=(const MessagePacker&) = delete;

  void at(uint32_t ms) {
    flush();
    time_ = ms;
  }
  void add(const Bytes& order, uint32_t orders = 1) {
    if (!body_.empty() && body_.size() + order.size() > limit_) flush();
    body_.insert(body_.end(), order.begin(), order.end());
    orders_ += orders;
  }
  void add(const Orders& orders) {
    for (const Bytes& o : orders)
      add(o);
  }
  void flush() {
    if (body_.empty()) return;
    out_.messages.push_back(SceneMessage{time_, orders_, std::move(body_)});
    body_.clear();
    orders_ = 0;
  }

 private:
  OrderRecording& out_;
  size_t limit_;
  uint32_t time_ = 0;
  Bytes body_;
  uint32_t orders_ = 0;
};

// A small deterministic number generator.
class Numbers {
 public:
  explicit Numbers(uint32_t seed = 12345) : state_(seed) {}
  uint32_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  uint32_t below(uint32_t n) { return n ? next() % n : 0; }

 private:
  uint32_t state_;
};

}  // namespace zel::refagent::scene
