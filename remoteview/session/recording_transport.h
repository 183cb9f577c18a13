// A transport that hands every message the session receives to a recorder
// (with the milliseconds since the first one) before the session sees it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "remoteview/session/forwarding_transport.h"

namespace zel::remoteview {

class RecordingTransport final : public ForwardingTransport {
 public:
  using Recorder = std::function<void(uint32_t atMs, std::span<const uint8_t> message)>;
  RecordingTransport(ViewTransport& inner, Recorder recorder)
      : ForwardingTransport(inner), recorder_(std::move(recorder)) {}

  int32_t receive(std::span<uint8_t> buffer, int32_t timeoutMs) override {
    const int32_t n = inner_.receive(buffer, timeoutMs);
    if (n > 0) {
      const auto now = std::chrono::steady_clock::now();
      if (!start_) start_ = now;
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - *start_);
      recorder_(uint32_t(ms.count()), buffer.first(size_t(n)));
    }
    return n;
  }

 private:
  Recorder recorder_;
  std::optional<std::chrono::steady_clock::time_point> start_;
};

}  // namespace zel::remoteview
