// The sinks connected to one event interface of an object (the object's side
// of a connection point). Sinks are called on the thread that owns the
// object, in the order they were connected; a sink may disconnect itself or
// another while it is being called.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace zel::components {

template <typename Sink>
class EventSinks {
 public:
  // A cookie for disconnect(); 0 for a null sink.
  uint32_t connect(Sink* sink) {
    if (sink == nullptr) return 0;
    const uint32_t cookie = ++lastCookie_;
    sinks_.push_back({cookie, sink});
    return cookie;
  }
  // False when no sink has the cookie.
  bool disconnect(uint32_t cookie) {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
      if (it->first == cookie) {
        sinks_.erase(it);
        return true;
      }
    }
    return false;
  }
  bool empty() const { return sinks_.empty(); }

  // Calls event(sink) for each sink connected now that is still connected when
  // its turn comes.
  template <typename Event>
  void fire(Event&& event) {
    const std::vector<std::pair<uint32_t, Sink*>> current = sinks_;
    for (const auto& [cookie, sink] : current) {
      if (isConnected(cookie)) event(*sink);
    }
  }

 private:
  bool isConnected(uint32_t cookie) const {
    for (const auto& entry : sinks_) {
      if (entry.first == cookie) return true;
    }
    return false;
  }

  uint32_t lastCookie_ = 0;
  std::vector<std::pair<uint32_t, Sink*>> sinks_;
};

}  // namespace zel::components
