// Plays a session recording into a session with no window: forward in time
// record by record, or to any time by starting from the last keyframe at or
// before it, so a seek costs at most one keyframe interval of records.
//
// A keyframe holds the picture only. The session that goes on from it keeps
// the cached bitmaps, fonts and drawing attributes it has; it is played
// through once when the recording is opened, so it holds what the agent
// set up over the whole recording (a recording started in the middle of a
// session needs them even to be played from its start). Orders after a
// keyframe that use a cache slot the agent filled differently before that
// keyframe and again later draw from the later contents. The dictionaries
// of compressed containers and of a frame buffer's coded rectangles start
// afresh at each start point, so orders or rectangles after a keyframe that
// refer to entries made before it are dropped until the agent's dictionary
// starts over; from the start of the recording they are exact.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gdi/surface.h"
#include "remoteview/recording/recording_format.h"
#include "remoteview/session/feed_transport.h"
#include "remoteview/session/view_host.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview::recording {

// A session fed records directly, its drawing state built as the session
// loop does.
class PlaybackSession {
 public:
  PlaybackSession();
  ViewSession& session() { return session_; }

 private:
  FeedTransport transport_;
  NullViewHost host_;
  ViewSession session_;
};

class Playback {
 public:
  // `file` must stay valid while the playback lives.
  explicit Playback(std::span<const uint8_t> file);

  const RecordingIndex& index() const { return index_; }
  bool valid() const { return index_.end != ReadEnd::NotARecording; }
  uint32_t durationMs() const { return index_.durationMs; }
  uint32_t positionMs() const { return positionMs_; }
  // The time of the next record to play, nothing at the end.
  std::optional<uint32_t> nextRecordMs() const;

  // Plays every record up to and including time `ms` (never back).
  void advanceTo(uint32_t ms);
  // Shows the recording as it was at `ms`: the records of that time and
  // before played, starting from the last keyframe at or before it (or from
  // where the playback is, when that is nearer).
  void seek(uint32_t ms);

  // The screen (null before the recording made one). Read it under
  // session().screen.drawing when another thread may play.
  ViewSession& session() { return current_->session(); }
  const gdi::Surface* picture() { return session().screen.offscreen(); }
  // The last session message played, empty before any.
  const std::string& lastMessage() const { return lastMessage_; }

 private:
  void play(const RecordEntry& record);
  std::span<const uint8_t> payloadOf(const RecordEntry& record) const;
  // Starts afresh at keyframe `k` (an index into index_.keyframes), or at
  // the beginning; false when the keyframe cannot be used.
  bool restart(std::optional<size_t> k);

  std::span<const uint8_t> file_;
  RecordingIndex index_;
  std::unique_ptr<PlaybackSession> current_;
  size_t next_ = 0;  // the next record to play
  size_t firstOrders_ = 0;
  // Whether orders were played since the start point.
  bool drawn_ = false;
  uint32_t positionMs_ = 0;
  std::string lastMessage_;
};

// A recording file's bytes made from display-order messages with their
// times (an order recording of the reference agent, say): the messages are
// played as they go and a keyframe is written whenever the last one is
// `keyframeIntervalMs` old (none with 0), as a live recording does.
struct TimedMessage {
  uint32_t atMs = 0;
  std::span<const uint8_t> body;
};
std::vector<uint8_t> recordingOfMessages(std::span<const TimedMessage> messages,
                                         uint32_t keyframeIntervalMs);

}  // namespace zel::remoteview::recording
