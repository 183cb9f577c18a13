// The reference agent's frame-buffer desktop at 8, 16 and 32 bits per pixel,
// replayed by the console's own code: the frame buffer must end byte for
// byte as the agent's copy of it (the agent applies each order's rule to
// its own pixels as it writes the order), and the window must show it.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "gdi/display.h"
#include "refagent/scene/frame_buffer_scene.h"
#include "refagent/scene/frame_buffer_writer.h"
#include "refagent/scene/order_writer.h"
#include "remoteview/framebuffer/pixel_runs.h"
#include "remoteview/session/feed_transport.h"
#include "remoteview/session/session_loop.h"
#include "remoteview/session/view_session.h"
#include "remoteview/stream/dispatcher.h"

namespace zel::remoteview {
namespace {

namespace scene = refagent::scene;

struct Replay {
  Replay() : session(transport, host, gdi::Display::trueColor()) {
    session.trace.setSink([this](int, std::string_view text) { traces.emplace_back(text); });
    session.settings.computerName = "CONSOLE";
    session.settings.userName = "operator";
    reinitialiseDrawing(session);
    std::lock_guard lock(session.screen.drawing);
    session.screen.resizeWindow(Size{320, 240});
  }
  void run(const scene::OrderRecording& r) {
    for (const auto& m : r.messages)
      dispatchBatch(session, m.body, false);
  }
  FeedTransport transport;
  NullViewHost host;
  ViewSession session;
  std::vector<std::string> traces;
};

TEST(FrameBufferScene, ReplaysPixelExactAtEachDepth) {
  for (int bits : {8, 16, 32}) {
    scene::SceneOptions options;
    options.width = 320;
    options.height = 240;
    options.durationMs = 4000;
    const scene::FrameBufferScene fbScene = scene::buildFrameBufferScene(options, bits);
    Replay replay;
    replay.run(fbScene.recording);
    ASSERT_TRUE(replay.session.frameBuffer) << bits;
    const gdi::Surface& section = *replay.session.frameBuffer->section;
    EXPECT_EQ(section.bitsPerPixel(), bits);
    EXPECT_EQ(section.topDown(), fbScene.topDown) << bits;
    ASSERT_EQ(section.bitsSize(), fbScene.pixels.size()) << bits;
    EXPECT_EQ(std::memcmp(section.bits(), fbScene.pixels.data(), fbScene.pixels.size()), 0) << bits;
    EXPECT_TRUE(replay.traces.empty()) << bits << ": " << replay.traces.front();
    // The window shows the frame buffer's colours.
    const gdi::Surface& window = replay.session.screen.windowDc->surface();
    for (auto [x, y] : {std::pair{5, 5}, {160, 120}, {300, 230}})
      EXPECT_EQ(window.colorAt(x, y), section.colorAt(x, y)) << bits << " at " << x << "," << y;
  }
}

TEST(FrameBufferScene, UsesEveryPatchForm) {
  scene::SceneOptions options;
  options.width = 320;
  options.height = 240;
  options.durationMs = 2000;
  const auto fbScene = scene::buildFrameBufferScene(options, 32);
  std::set<uint8_t> codes;
  Replay replay;
  for (const auto& m : fbScene.recording.messages) {
    size_t pos = 0;
    while (pos < m.body.size()) {
      const uint8_t code = m.body[pos];
      codes.insert(code);
      const int64_t length = orderLength(std::span<const uint8_t>(m.body).subspan(pos));
      ASSERT_GT(length, 0);
      pos += size_t(length);
    }
  }
  for (uint8_t code : {130, 172, 173, 175, 177, 182})
    EXPECT_TRUE(codes.count(code)) << int(code);
}

TEST(FrameBufferScene, RunLengthFormsRoundTrip) {
  // The agent's run-length coder against the console's decoder at each
  // depth, with runs, literals and the longest 8-bit runs.
  std::vector<uint8_t> values;
  for (int i = 0; i < 600; ++i)
    values.push_back(uint8_t(i < 300 ? 7 : i * 13));
  for (int bits : {8, 16, 32}) {
    std::vector<uint8_t> in(values.begin(),
                            values.begin() + long(values.size() / (bits / 8) * (bits / 8)));
    const auto coded = refagent::valueRuns(in, size_t(bits) / 8);
    std::vector<uint8_t> out(in.size());
    EXPECT_EQ(framebuffer::decodeRuns(bits, coded, out), in.size()) << bits;
    EXPECT_EQ(out, in) << bits;
  }
}

}  // namespace
}  // namespace zel::remoteview
