// The agent's display-order scene, decoded by the console's own code: its
// containers, planar rows and the whole desktop must replay without a fault.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "gdi/display.h"
#include "refagent/scene/container_encoder.h"
#include "refagent/scene/desktop_scene.h"
#include "refagent/scene/drawing_streams.h"
#include "refagent/scene/order_writer.h"
#include "remoteview/caches/dib_rows.h"
#include "remoteview/session/feed_transport.h"
#include "remoteview/session/session_loop.h"
#include "remoteview/session/view_session.h"
#include "remoteview/stream/container_decoder.h"
#include "remoteview/stream/dispatcher.h"

namespace zel::refagent::scene {
namespace {

using remoteview::ContainerDecoder;

// Decodes a container order with the console's decoder.
std::vector<uint8_t> decodeContainer(ContainerDecoder& d, const std::vector<uint8_t>& order) {
  EXPECT_EQ(order[0], 191);
  EXPECT_EQ(size_t(order[1] | (order[2] << 8)), order.size());
  if (order[3] == 1) d.reset();
  std::vector<uint8_t> out(ContainerDecoder::kMaxOutput);
  size_t produced = 0;
  EXPECT_EQ(d.decode(std::span<const uint8_t>(order).subspan(4), out, &produced),
            ContainerDecoder::Result::Ok);
  out.resize(produced);
  return out;
}

TEST(SceneContainers, TheConsoleDecodesWhatTheAgentEncodes) {
  ContainerEncoder encoder;
  ContainerDecoder decoder;
  std::vector<uint8_t> text;
  for (int i = 0; i < 3000; ++i)
    text.push_back(uint8_t("pointer moves "[i % 14]));
  for (int round = 0; round < 40; ++round) {
    const std::vector<uint8_t> order = encoder.encode(text);
    EXPECT_EQ(decodeContainer(decoder, order), text) << round;
    if (round > 0) {
      EXPECT_LT(order.size(), text.size() / 4) << "the dictionary persists";
    }
  }
  // A string of one byte repeated grows past the longest string.
  const std::vector<uint8_t> same(16384, 0x42);
  for (int round = 0; round < 6; ++round)
    EXPECT_EQ(decodeContainer(decoder, encoder.encode(same)), same);
}

TEST(SceneContainers, AFreshDictionaryBeforeTheEntriesRunOut) {
  ContainerEncoder encoder;
  ContainerDecoder decoder;
  uint32_t state = 7;
  bool sawReset = false;
  for (int round = 0; round < 12; ++round) {
    std::vector<uint8_t> noise(16384);
    for (uint8_t& b : noise) {
      state = state * 1103515245u + 12345u;
      b = uint8_t(state >> 16);
    }
    const std::vector<uint8_t> order = encoder.encode(noise);
    if (round > 0 && order[3] == 1) sawReset = true;
    EXPECT_EQ(decodeContainer(decoder, order), noise) << round;
  }
  EXPECT_TRUE(sawReset);
}

TEST(ScenePlanarRows, RoundTrip) {
  std::vector<uint8_t> row(4 * 50);
  for (size_t i = 0; i < row.size(); ++i)
    row[i] = uint8_t(i % 4 == 3 ? 0 : (i / 40) * 30 + (i % 4));
  const std::vector<uint8_t> coded = planarRow(row, 4);
  std::vector<uint8_t> back(row.size());
  EXPECT_EQ(remoteview::decodePlanarRow(coded, 32, row.size(), back.data()), int64_t(coded.size()));
  EXPECT_EQ(back, row);
  EXPECT_LT(coded.size(), row.size());
}

struct Replay {
  explicit Replay(const OrderRecording& scene)
      : session(transport, host, gdi::Display::trueColor()) {
    session.trace.setSink([this](int, std::string_view text) { traces.emplace_back(text); });
    session.settings.computerName = "CONSOLE";
    remoteview::reinitialiseDrawing(session);
    for (const SceneMessage& m : scene.messages)
      remoteview::dispatchBatch(session, m.body, false);
  }
  remoteview::FeedTransport transport;
  remoteview::NullViewHost host;
  remoteview::ViewSession session;
  std::vector<std::string> traces;
};

TEST(DesktopScene, ReplaysWithoutAFault) {
  SceneOptions options;
  options.width = 320;
  options.height = 240;
  options.durationMs = 2600;
  const OrderRecording scene = buildDesktopScene(options);
  ASSERT_GT(scene.messages.size(), 60u);
  EXPECT_EQ(scene.durationMs(), 2600u);
  Replay replay(scene);
  EXPECT_EQ(replay.session.stream.invalidOrders, 0);
  EXPECT_EQ(replay.session.stream.ordersRun.load(), scene.orders());
  for (const std::string& t : replay.traces) {
    // The text windows' fonts are traced as they are chosen.
    if (t.rfind("Select \"", 0) != 0) ADD_FAILURE() << t;
  }
  const gdi::Surface* screen = replay.session.screen.offscreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->width(), 320);
  // The first icon's top-left pixel is white (15), its body olive (3) or
  // yellow (11); the taskbar's top row is its first colour.
  EXPECT_EQ(screen->colorAt(20, 20), gdi::rgb(255, 255, 255));
  const gdi::ColorRef body = screen->colorAt(25, 27);
  EXPECT_TRUE(body == gdi::rgb(128, 128, 0) || body == gdi::rgb(255, 255, 0)) << std::hex << body;
  EXPECT_EQ(screen->colorAt(5, 240 - 28), gdi::rgb(100, 120, 150));
  // The menu opened at 2 s is on the screen.
  EXPECT_NE(replay.session.screen.saved.bitmap, nullptr);
  EXPECT_NE(replay.session.screen.cursors[1], nullptr);
}

TEST(DesktopScene, SameOptionsSamePicture) {
  SceneOptions options;
  options.width = 160;
  options.height = 120;
  options.durationMs = 1000;
  Replay a(buildDesktopScene(options)), b(buildDesktopScene(options));
  const gdi::Surface& x = *a.session.screen.offscreen();
  const gdi::Surface& y = *b.session.screen.offscreen();
  EXPECT_TRUE(std::equal(x.bits(), x.bits() + x.bitsSize(), y.bits()));
}

TEST(OrderRecordings, SaveAndLoad) {
  SceneOptions options;
  options.width = 160;
  options.height = 120;
  options.durationMs = 400;
  const OrderRecording scene = buildDesktopScene(options);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("zel-scene-" + std::to_string(getpid()) + ".rec"))
          .string();
  ASSERT_TRUE(saveRecording(scene, path));
  const auto loaded = loadRecording(path);
  std::filesystem::remove(path);
  ASSERT_TRUE(loaded.has_value());
  ASSERT_EQ(loaded->messages.size(), scene.messages.size());
  for (size_t i = 0; i < scene.messages.size(); ++i) {
    EXPECT_EQ(loaded->messages[i].body, scene.messages[i].body);
    EXPECT_EQ(loaded->messages[i].atMs, scene.messages[i].atMs);
  }
  EXPECT_FALSE(loadRecording("/nonexistent/zel.rec").has_value());
}

TEST(SmallOrderStream, IsConsumedByTheLengthRules) {
  const OrderRecording stream = buildSmallOrderStream(3000, 320, 240);
  Replay replay(stream);
  EXPECT_EQ(replay.session.stream.invalidOrders, 0);
  EXPECT_EQ(replay.session.stream.ordersRun.load(), stream.orders());
}

// A message of two thousand full-screen pattern fills draws for far longer
// than the receive cycle; a key record waiting in the send buffer goes out
// while it draws instead of after it, and every order still runs.
TEST(LongBatch, SendsTheWaitingRecordsWhileItDraws) {
  const DrawingStream fills = patternFillStream(2000, 1024, 768);
  ASSERT_EQ(fills.work.messages.size(), 1u);
  Replay replay(fills.setUp);
  const std::vector<uint8_t> key = {1, 0x41, 0x00, 0x1E};
  ASSERT_GE(replay.session.upstream.append(key), 0);
  const uint64_t before = replay.session.stream.ordersRun.load();
  // The set-up's batches may have sent the session parameters already.
  const size_t sentBefore = replay.transport.sent().size();
  remoteview::dispatchBatch(replay.session, fills.work.messages[0].body, false);
  EXPECT_EQ(replay.session.stream.ordersRun.load() - before, fills.work.orders());
  const std::vector<std::vector<uint8_t>> sent = replay.transport.sent();
  ASSERT_EQ(sent.size(), sentBefore + 1) << "the batch sent what was waiting";
  EXPECT_EQ(std::vector<uint8_t>(sent.back().end() - 4, sent.back().end()), key);
  EXPECT_FALSE(replay.session.stream.upstreamLost);
  EXPECT_EQ(replay.session.stream.batchHold, nullptr);
}

}  // namespace
}  // namespace zel::refagent::scene
