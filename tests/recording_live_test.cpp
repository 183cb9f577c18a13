// A session recording made from a live session: the reference agent plays
// its desktop through zelrelay to a session that records itself; the file
// plays back to the picture the live session ended with, still plays when
// cut at a random byte, and a seek in it lands on the picture that playing
// to that time draws.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "gdi/display.h"
#include "refagent/scene/desktop_scene.h"
#include "refagent/scene/scene_service.h"
#include "remoteview/recording/playback.h"
#include "remoteview/recording/recording_tap.h"
#include "remoteview/recording/screen_keyframe.h"
#include "remoteview/session/session_thread.h"
#include "remoteview/session/view_session.h"
#include "remoteview/session/zellink_transport.h"
#include "remoteview/window/screen_window.h"
#include "tests/connect_test_support.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
namespace rec = remoteview::recording;
using Bytes = std::vector<uint8_t>;

QApplication& app() {
  static int argc = 1;
  static char name[] = "recording_live_test";
  static char* argv[] = {name, nullptr};
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

std::vector<uint32_t> pixelsOf(remoteview::ViewSession& s) {
  const Bytes keyframe = rec::captureKeyframe(s);
  return keyframe.empty() ? std::vector<uint32_t>{} : rec::decodeKeyframe(keyframe)->pixels;
}

Bytes readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class RecordingLive : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zel-recording-live-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(RecordingLive, ARecordedSessionPlaysBackToTheSamePicture) {
  app();
  testing::AgentHost host;
  refagent::scene::SceneOptions options;
  options.width = 320;
  options.height = 240;
  options.durationMs = 4000;
  const auto scene = refagent::scene::buildDesktopScene(options);
  refagent::scene::SceneService service(scene, 0.5);
  service.attach(host.agent().view());
  ClientHandle handle = testing::openChannel(host.text(), ZEL_CHANNEL_REMOTE_CONTROL);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(ConnectToClient(handle, nullptr, 1), 0);

  const fs::path file = dir_ / "live.zelrec";
  std::vector<uint32_t> livePicture;
  {
    remoteview::ZellinkTransport link(handle);
    rec::RecordingTap tap(link);
    remoteview::ScreenWindow window;
    window.resize(340, 260);
    window.show();
    remoteview::ViewSession session(tap, window.host(), gdi::Display::trueColor());
    session.trace.setSink({});
    session.settings.computerName = "CONSOLE";
    tap.attach(&session);
    std::string error;
    auto writer = rec::RecordingWriter::create(file, rec::FileHeader{}, 0, error);
    ASSERT_TRUE(writer) << error;
    bool stopped = false;
    tap.start(
        std::move(writer), [&stopped](const std::string&) { stopped = true; }, 400);
    window.attachSession(&session);
    remoteview::SessionThread thread;
    thread.start(session);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (session.stream.ordersRun < scene.orders() &&
           std::chrono::steady_clock::now() < deadline) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    thread.stop();
    window.attachSession(nullptr);
    ASSERT_EQ(session.stream.ordersRun.load(), scene.orders());
    EXPECT_TRUE(tap.recording());
    tap.stop();
    EXPECT_FALSE(stopped);
    livePicture = pixelsOf(session);
  }
  CloseClientHandle(handle);
  ASSERT_FALSE(livePicture.empty());

  const Bytes bytes = readAll(file);
  rec::Playback whole(bytes);
  ASSERT_EQ(whole.index().end, rec::ReadEnd::Closed);
  // How many keyframes depends on how long the desktop took to arrive; the
  // first is there as soon as the screen is.
  EXPECT_GE(whole.index().keyframes.size(), 1u);
  size_t orders = 0, input = 0;
  for (const auto& r : whole.index().records) {
    orders += r.kind == rec::RecordKind::Orders;
    input += r.kind == rec::RecordKind::Input;
  }
  EXPECT_EQ(orders, scene.messages.size());
  // The session parameters the view sent at its start are there too.
  EXPECT_GE(input, 1u);
  whole.seek(0);
  whole.advanceTo(whole.durationMs());
  EXPECT_TRUE(pixelsOf(whole.session()) == livePicture);

  // Seek against play, forward and back.
  const uint32_t duration = whole.durationMs();
  for (uint32_t t : {duration / 2, duration / 5, duration * 4 / 5, duration / 3}) {
    rec::Playback played(bytes);
    played.seek(0);
    played.advanceTo(t);
    whole.seek(t);
    EXPECT_TRUE(pixelsOf(whole.session()) == pixelsOf(played.session())) << "at " << t << " ms";
  }

  // Cut at a random byte: the records before the cut play as they did.
  std::random_device seed;
  const size_t cut = rec::kHeaderSize + seed() % (bytes.size() - rec::kHeaderSize);
  const std::span<const uint8_t> part = std::span(bytes).first(cut);
  rec::Playback cutShort(part);
  EXPECT_EQ(cutShort.index().end, rec::ReadEnd::CutShort) << "cut at " << cut;
  const size_t kept = cutShort.index().records.size();
  cutShort.seek(0);
  cutShort.advanceTo(UINT32_MAX);
  Bytes upTo = rec::encodeHeader({});
  for (size_t r = 0; r < kept; ++r) {
    const rec::RecordEntry& e = whole.index().records[r];
    rec::appendRecord(upTo, e.kind, e.atMs, std::span(bytes).subspan(e.offset, e.size));
  }
  rec::Playback reference(upTo);
  reference.seek(0);
  reference.advanceTo(UINT32_MAX);
  EXPECT_TRUE(pixelsOf(cutShort.session()) == pixelsOf(reference.session())) << "cut at " << cut;
}

}  // namespace
}  // namespace zel
