// A transport between a session and its link that, while a recording runs,
// writes what passes: each display-order message received, each upstream
// message sent, the link's notifications as session messages, and a
// keyframe of the screen when the last one is older than the interval (taken
// on the session thread when a receive returns, before its message is
// written and handed on, so it shows the screen as it was at that time).
//
// Lock order: the tap's lock is never held while the drawing mutex is
// asked for.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "remoteview/recording/recording_writer.h"
#include "remoteview/session/forwarding_transport.h"

namespace zel::remoteview {
class ViewSession;
}

namespace zel::remoteview::recording {

inline constexpr uint32_t kDefaultKeyframeIntervalMs = 5000;

class RecordingTap final : public ForwardingTransport {
 public:
  // Called (on the thread that wrote last) when the recording stopped by
  // itself, with the reason for the operator.
  using Stopped = std::function<void(const std::string& reason)>;

  explicit RecordingTap(ViewTransport& inner) : ForwardingTransport(inner) {}
  ~RecordingTap() override;

  // The session whose screen the keyframes show; set before recording.
  void attach(ViewSession* session) { session_ = session; }

  // Starts writing into `writer` (a recording already running is closed
  // first); the session thread takes the first keyframe at its next
  // receive. Any thread.
  void start(std::unique_ptr<RecordingWriter> writer, Stopped onStopped,
             uint32_t keyframeIntervalMs = kDefaultKeyframeIntervalMs);
  // Closes the file with its end record. Any thread.
  void stop();
  bool recording() const;
  // Adds a session message to the recording, when one runs.
  void note(MessageLevel level, const std::string& text);

  int32_t receive(std::span<uint8_t> buffer, int32_t timeoutMs) override;
  bool send(std::span<const uint8_t> message) override;

 private:
  uint32_t elapsedMs() const;
  // The caller holds lock_.
  void write(RecordKind kind, std::span<const uint8_t> payload);
  // On the session thread, without lock_.
  void keyframeIfDue();

  ViewSession* session_ = nullptr;
  mutable std::mutex lock_;
  std::unique_ptr<RecordingWriter> writer_;
  Stopped onStopped_;
  uint32_t intervalMs_ = kDefaultKeyframeIntervalMs;
  std::chrono::steady_clock::time_point start_;
  std::optional<uint32_t> lastKeyframeMs_;
};

}  // namespace zel::remoteview::recording
