#include "remoteview/recording/recording_tap.h"

#include "remoteview/recording/screen_keyframe.h"

namespace zel::remoteview::recording {

RecordingTap::~RecordingTap() {
  stop();
}

void RecordingTap::start(std::unique_ptr<RecordingWriter> writer, Stopped onStopped,
                         uint32_t keyframeIntervalMs) {
  stop();
  std::lock_guard lock(lock_);
  writer_ = std::move(writer);
  onStopped_ = std::move(onStopped);
  intervalMs_ = std::max<uint32_t>(keyframeIntervalMs, 100);
  start_ = std::chrono::steady_clock::now();
  // The session thread takes the first keyframe at its next receive, before
  // it writes anything the agent sent.
  lastKeyframeMs_.reset();
}

void RecordingTap::stop() {
  std::lock_guard lock(lock_);
  if (writer_) writer_->close(elapsedMs());
  writer_.reset();
}

bool RecordingTap::recording() const {
  std::lock_guard lock(lock_);
  return writer_ != nullptr;
}

void RecordingTap::note(MessageLevel level, const std::string& text) {
  std::lock_guard lock(lock_);
  if (writer_) write(RecordKind::SessionMessage, sessionMessagePayload(level, text));
}

uint32_t RecordingTap::elapsedMs() const {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start_);
  return uint32_t(std::min<int64_t>(ms.count(), UINT32_MAX));
}

void RecordingTap::write(RecordKind kind, std::span<const uint8_t> payload) {
  const RecordingWriter::Status status = writer_->append(kind, elapsedMs(), payload);
  if (status == RecordingWriter::Status::Ok) return;
  const std::string reason =
      status == RecordingWriter::Status::NoSpace
          ? "The recording " + writer_->path() +
                " was stopped because the disk holding it is nearly full."
          : "The recording " + writer_->path() + " was stopped because it could not be written.";
  writer_.reset();
  if (onStopped_) onStopped_(reason);
}

void RecordingTap::keyframeIfDue() {
  {
    std::lock_guard lock(lock_);
    if (!writer_ || !session_) return;
    if (lastKeyframeMs_ && elapsedMs() - *lastKeyframeMs_ < intervalMs_) return;
  }
  // Taken without the tap's lock: the picture needs the drawing mutex, which
  // a batch holds while it sends (and so comes through send()).
  const std::vector<uint8_t> keyframe = captureKeyframe(*session_);
  // Without a screen yet, the next receive tries again.
  if (keyframe.empty()) return;
  std::lock_guard lock(lock_);
  if (!writer_) return;
  lastKeyframeMs_ = elapsedMs();
  write(RecordKind::Keyframe, keyframe);
}

int32_t RecordingTap::receive(std::span<uint8_t> buffer, int32_t timeoutMs) {
  const int32_t n = inner_.receive(buffer, timeoutMs);
  // On the session thread, between batches: the screen is as the records
  // so far left it.
  if (n >= 0) keyframeIfDue();
  if (n == 0) return n;
  std::lock_guard lock(lock_);
  if (!writer_) return n;
  if (n > 0) {
    write(RecordKind::Orders, buffer.first(size_t(n)));
  } else if (n == kReceiveViewReset) {
    write(RecordKind::SessionMessage,
          sessionMessagePayload(MessageLevel::Warning, "The agent reset the view connection."));
  } else if (n == kReceiveSessionEnd) {
    write(RecordKind::SessionMessage,
          sessionMessagePayload(MessageLevel::Information, "The agent ended the session."));
  } else if (n == kReceiveFailed) {
    write(RecordKind::SessionMessage,
          sessionMessagePayload(MessageLevel::Error, "The connection to the agent was lost."));
  }
  return n;
}

bool RecordingTap::send(std::span<const uint8_t> message) {
  const bool sent = inner_.send(message);
  if (sent && !message.empty()) {
    std::lock_guard lock(lock_);
    if (writer_) write(RecordKind::Input, message.first(std::min(message.size(), kMaxMessage)));
  }
  return sent;
}

}  // namespace zel::remoteview::recording
