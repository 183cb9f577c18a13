// Playback of a recording of the reference agent's desktop: a seek lands on
// the picture that playing to the same time draws (forward, backward, onto a
// keyframe or between two), a keyframe that cannot be used is passed over,
// and a recording cut at any record still plays to its last one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "refagent/scene/desktop_scene.h"
#include "refagent/scene/frame_buffer_scene.h"
#include "remoteview/recording/playback.h"
#include "remoteview/recording/screen_keyframe.h"

namespace zel::remoteview::recording {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes recordingOf(const refagent::scene::OrderRecording& orders, uint32_t keyframeMs) {
  std::vector<TimedMessage> messages;
  for (const auto& m : orders.messages)
    messages.push_back({m.atMs, m.body});
  return recordingOfMessages(messages, keyframeMs);
}

refagent::scene::SceneOptions sceneOptions(int16_t width, int16_t height, uint32_t durationMs) {
  refagent::scene::SceneOptions options;
  options.width = width;
  options.height = height;
  options.durationMs = durationMs;
  return options;
}

Bytes sceneRecording(uint32_t durationMs, uint32_t keyframeMs) {
  return recordingOf(refagent::scene::buildDesktopScene(sceneOptions(320, 240, durationMs)),
                     keyframeMs);
}

// The picture as 0x00RRGGBB pixels, or empty without one.
std::vector<uint32_t> pixelsOf(Playback& p) {
  const Bytes keyframe = captureKeyframe(p.session());
  if (keyframe.empty()) return {};
  return decodeKeyframe(keyframe)->pixels;
}

std::vector<uint32_t> playedTo(std::span<const uint8_t> file, uint32_t ms) {
  Playback p(file);
  p.advanceTo(ms);
  return pixelsOf(p);
}

TEST(Playback, SeekLandsOnThePlayedPicture) {
  const Bytes file = sceneRecording(12000, 1000);
  Playback seeking(file);
  ASSERT_TRUE(seeking.valid());
  EXPECT_EQ(seeking.index().end, ReadEnd::Closed);
  EXPECT_GE(seeking.index().keyframes.size(), 10u);
  // Forward, back, onto a keyframe's time, between keyframes, the ends.
  const uint32_t times[] = {2500, 1000, 11999, 0, 7040, 7000, 3333, 12000, 6000, 500};
  for (uint32_t t : times) {
    seeking.seek(t);
    EXPECT_EQ(seeking.positionMs(), t);
    const auto seen = pixelsOf(seeking);
    ASSERT_FALSE(seen.empty()) << t;
    EXPECT_TRUE(seen == playedTo(file, t)) << "seek to " << t << " ms";
  }
}

// Frame buffers: the keyframe goes into the frame buffer the session has,
// and the patches after it (some of them XOR patches) land on the same
// picture. (At 16 and 32 bits the desktop also sends dictionary-coded
// rectangles, whose dictionary a keyframe does not hold.)
TEST(Playback, FrameBufferDesktopsSeekAsTheyPlay) {
  for (int bits : {8}) {
    const Bytes file = recordingOf(
        refagent::scene::buildFrameBufferScene(sceneOptions(320, 240, 3000), bits).recording, 700);
    Playback seeking(file);
    for (uint32_t t : {3000u, 1500u, 2200u, 100u, 3000u}) {
      seeking.seek(t);
      EXPECT_TRUE(pixelsOf(seeking) == playedTo(file, t)) << bits << " bits, at " << t << " ms";
    }
  }
}

TEST(Playback, PlayingFromTheStartShowsWhatTheAgentSent) {
  for (int bits : {8, 16, 32}) {
    const auto scene = refagent::scene::buildFrameBufferScene(sceneOptions(64, 48, 2000), bits);
    const Bytes file = recordingOf(scene.recording, 500);
    Playback p(file);
    p.seek(0);
    p.advanceTo(p.durationMs());
    const gdi::Surface* screen = p.picture();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->bitsSize(), scene.pixels.size()) << bits;
    EXPECT_TRUE(std::equal(scene.pixels.begin(), scene.pixels.end(), screen->bits())) << bits;
  }
}

TEST(Playback, ADamagedKeyframeIsPassedOver) {
  Bytes file = sceneRecording(4000, 1000);
  const RecordingIndex index = readRecording(file);
  ASSERT_GE(index.keyframes.size(), 3u);
  // Garble the third keyframe's pixels and mend its CRC, so the reader
  // keeps it and only the playback finds it unusable.
  const RecordEntry k = index.records[index.keyframes[2]];
  Bytes payload(file.begin() + ptrdiff_t(k.offset), file.begin() + ptrdiff_t(k.offset + k.size));
  for (size_t i = 4; i < payload.size(); ++i)
    payload[i] = uint8_t(i);
  Bytes record;
  appendRecord(record, RecordKind::Keyframe, k.atMs, payload);
  std::copy(record.begin(), record.end(), file.begin() + ptrdiff_t(k.offset - 12));
  Playback p(file);
  ASSERT_EQ(p.index().keyframes.size(), index.keyframes.size());
  const uint32_t t = k.atMs + 300;
  p.seek(t);
  EXPECT_TRUE(pixelsOf(p) == playedTo(file, t));
}

TEST(Playback, ARecordingCutShortPlaysToItsLastCompleteRecord) {
  const Bytes file = sceneRecording(3000, 1000);
  const RecordingIndex whole = readRecording(file);
  std::mt19937 random(31);
  for (int i = 0; i < 8; ++i) {
    const size_t cut = kHeaderSize + random() % (file.size() - kHeaderSize);
    const std::span<const uint8_t> part = std::span(file).first(cut);
    Playback p(part);
    ASSERT_EQ(p.index().end, ReadEnd::CutShort) << cut;
    const size_t kept = p.index().records.size();
    ASSERT_LE(kept, whole.records.size());
    p.advanceTo(UINT32_MAX);
    // The same picture as the whole recording's records up to that one.
    Bytes upTo = encodeHeader({});
    for (size_t r = 0; r < kept; ++r) {
      const RecordEntry& e = whole.records[r];
      appendRecord(upTo, e.kind, e.atMs, std::span(file).subspan(e.offset, e.size));
    }
    Playback reference(upTo);
    reference.advanceTo(UINT32_MAX);
    EXPECT_TRUE(pixelsOf(p) == pixelsOf(reference)) << "cut at " << cut;
  }
}

TEST(Playback, SessionMessagesFollowThePosition) {
  Bytes file = encodeHeader({});
  appendRecord(file, RecordKind::SessionMessage, 10,
               sessionMessagePayload(MessageLevel::Information, "first"));
  appendRecord(file, RecordKind::SessionMessage, 20,
               sessionMessagePayload(MessageLevel::Error, "second"));
  Playback p(file);
  p.seek(15);
  EXPECT_EQ(p.lastMessage(), "first");
  p.seek(25);
  EXPECT_EQ(p.lastMessage(), "second");
  p.seek(5);
  EXPECT_EQ(p.lastMessage(), "");
  EXPECT_EQ(p.picture(), nullptr);
}

}  // namespace
}  // namespace zel::remoteview::recording
