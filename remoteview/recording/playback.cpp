#include "remoteview/recording/playback.h"

#include <algorithm>

#include "remoteview/framebuffer/frame_buffer.h"
#include "remoteview/recording/screen_keyframe.h"
#include "remoteview/session/session_loop.h"
#include "remoteview/stream/dispatcher.h"

namespace zel::remoteview::recording {

PlaybackSession::PlaybackSession() : session_(transport_, host_, gdi::Display::trueColor()) {
  session_.trace.setSink({});
  reinitialiseDrawing(session_);
}

Playback::Playback(std::span<const uint8_t> file)
    : file_(file), index_(readRecording(file)), current_(std::make_unique<PlaybackSession>()) {
  firstOrders_ =
      size_t(std::find_if(index_.records.begin(), index_.records.end(),
                          [](const RecordEntry& r) { return r.kind == RecordKind::Orders; }) -
             index_.records.begin());
  // Played through once, so that the session holds every cached bitmap,
  // font and attribute the agent set up; a seek starts from a keyframe's
  // picture with them.
  advanceTo(index_.durationMs);
  restart(std::nullopt);
}

std::span<const uint8_t> Playback::payloadOf(const RecordEntry& record) const {
  return file_.subspan(size_t(record.offset), record.size);
}

std::optional<uint32_t> Playback::nextRecordMs() const {
  if (next_ >= index_.records.size()) return std::nullopt;
  return index_.records[next_].atMs;
}

void Playback::play(const RecordEntry& record) {
  switch (record.kind) {
    case RecordKind::Orders:
      dispatchBatch(session(), payloadOf(record), false);
      drawn_ = true;
      break;
    case RecordKind::Keyframe:
      // A keyframe before any orders (a recording that began in the middle
      // of a session) is the screen they start from.
      if (!drawn_) {
        if (auto pixels = decodeKeyframe(payloadOf(record))) restoreKeyframe(session(), *pixels);
      }
      break;
    case RecordKind::SessionMessage:
      if (auto m = decodeSessionMessage(payloadOf(record))) lastMessage_ = std::move(m->text);
      break;
    default:
      // What the viewer sent changes nothing on the screen.
      break;
  }
}

void Playback::advanceTo(uint32_t ms) {
  while (next_ < index_.records.size() && index_.records[next_].atMs <= ms) {
    play(index_.records[next_++]);
  }
  positionMs_ = std::max(positionMs_, ms);
}

bool Playback::restart(std::optional<size_t> k) {
  std::optional<KeyframePixels> pixels;
  if (k) {
    pixels = decodeKeyframe(payloadOf(index_.records[index_.keyframes[*k]]));
    if (!pixels) return false;
  }
  // The session goes on with its caches and drawing state, which the orders
  // after the start point may use. The dictionaries belong to the stream's
  // order and start afresh: orders or coded rectangles after the start point
  // that refer to entries made before it are dropped rather than drawn from
  // the wrong entries.
  ViewSession& s = session();
  s.container.reset();
  if (s.frameBuffer) {
    s.frameBuffer->decoder.reset();
    s.frameBuffer->walk = {};
  }
  if (pixels && !restoreKeyframe(s, *pixels)) return false;
  next_ = k ? index_.keyframes[*k] + 1 : 0;
  drawn_ = k.has_value();
  positionMs_ = 0;
  lastMessage_.clear();
  // The last session message before the start point still applies.
  for (size_t i = next_; i-- > 0;) {
    if (index_.records[i].kind != RecordKind::SessionMessage) continue;
    if (auto m = decodeSessionMessage(payloadOf(index_.records[i]))) lastMessage_ = m->text;
    break;
  }
  return true;
}

void Playback::seek(uint32_t ms) {
  const auto& records = index_.records;
  // The keyframes at or before `ms`, tried from the latest.
  size_t count =
      size_t(std::upper_bound(index_.keyframes.begin(), index_.keyframes.end(), ms,
                              [&](uint32_t t, size_t r) { return t < records[r].atMs; }) -
             index_.keyframes.begin());
  const bool forward = ms >= positionMs_;
  bool placed = false;
  while (count-- > 0 && !placed) {
    // Going forward, a keyframe already played or not later than here is no
    // nearer than here; one before the first orders saves nothing.
    if (forward &&
        (index_.keyframes[count] < next_ || records[index_.keyframes[count]].atMs <= positionMs_)) {
      break;
    }
    if (index_.keyframes[count] < firstOrders_) break;
    // A keyframe whose picture cannot be used is passed over.
    placed = restart(count);
  }
  if (!placed && !forward) restart(std::nullopt);
  advanceTo(ms);
  positionMs_ = ms;
}

std::vector<uint8_t> recordingOfMessages(std::span<const TimedMessage> messages,
                                         uint32_t keyframeIntervalMs) {
  FileHeader header;
  header.keyframeIntervalMs = keyframeIntervalMs;
  std::vector<uint8_t> out = encodeHeader(header);
  PlaybackSession player;
  std::optional<uint32_t> lastKeyframe;
  uint32_t last = 0;
  for (const TimedMessage& m : messages) {
    if (m.body.empty() || m.body.size() > kMaxMessage) continue;
    last = std::max(last, m.atMs);
    if (keyframeIntervalMs > 0 && (!lastKeyframe || last - *lastKeyframe >= keyframeIntervalMs)) {
      const std::vector<uint8_t> keyframe = captureKeyframe(player.session());
      if (!keyframe.empty()) {
        appendRecord(out, RecordKind::Keyframe, last, keyframe);
        lastKeyframe = last;
      }
    }
    appendRecord(out, RecordKind::Orders, last, m.body);
    if (keyframeIntervalMs > 0) dispatchBatch(player.session(), m.body, false);
  }
  appendRecord(out, RecordKind::End, last, {});
  return out;
}

}  // namespace zel::remoteview::recording
