// A remote-control session against the real proxy and the reference agent's
// desktop scene: the session's thread receives the scene through zellink
// and zelrelay and draws it in the screen window and the offscreen bitmap,
// exactly as a replay of the same orders does; what the session received is
// recorded and equals what the agent sent. The same desktop sent as pixels
// in a frame buffer is shown the same way.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <mutex>
#include <thread>

#include "gdi/display.h"
#include "refagent/scene/desktop_scene.h"
#include "refagent/scene/frame_buffer_scene.h"
#include "refagent/scene/scene_service.h"
#include "remoteview/session/feed_transport.h"
#include "remoteview/session/recording_transport.h"
#include "remoteview/session/session_loop.h"
#include "remoteview/session/session_thread.h"
#include "remoteview/session/view_session.h"
#include "remoteview/session/zellink_transport.h"
#include "remoteview/stream/dispatcher.h"
#include "remoteview/window/screen_window.h"
#include "tests/connect_test_support.h"

namespace zel {
namespace {

using refagent::scene::OrderRecording;

QApplication& app() {
  static int argc = 1;
  static char name[] = "view_live_test";
  static char* argv[] = {name, nullptr};
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

void configure(remoteview::ViewSession& s) {
  s.trace.setSink({});
  s.settings.computerName = "CONSOLE";
  s.settings.userName = "operator";
}

// The offscreen picture a replay of `scene` leaves, with no window.
std::vector<uint8_t> replayedPicture(const OrderRecording& scene) {
  remoteview::FeedTransport transport;
  remoteview::NullViewHost host;
  remoteview::ViewSession s(transport, host, gdi::Display::trueColor());
  configure(s);
  remoteview::reinitialiseDrawing(s);
  for (const auto& m : scene.messages)
    remoteview::dispatchBatch(s, m.body, false);
  const gdi::Surface* screen = s.screen.offscreen();
  return screen ? std::vector<uint8_t>(screen->bits(), screen->bits() + screen->bitsSize())
                : std::vector<uint8_t>{};
}

refagent::scene::SceneOptions sceneOptions() {
  refagent::scene::SceneOptions options;
  options.width = 320;
  options.height = 240;
  options.durationMs = 3000;
  return options;
}

// Plays `scene` from the agent of `host` to a remote-control session through
// zellink and zelrelay and checks what arrived, what the bitmap holds and what
// the window shows.
void showScene(testing::AgentHost& host, const OrderRecording& scene) {
  app();
  refagent::scene::SceneService service(scene, 0.2);
  service.attach(host.agent().view());
  ClientHandle handle = testing::openChannel(host.text(), ZEL_CHANNEL_REMOTE_CONTROL);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(ConnectToClient(handle, nullptr, 1), 0);

  remoteview::ZellinkTransport link(handle);
  std::mutex recordLock;
  OrderRecording received;
  remoteview::RecordingTransport recorder(link, [&](uint32_t at, std::span<const uint8_t> m) {
    std::lock_guard lock(recordLock);
    received.messages.push_back({at, 0, std::vector<uint8_t>(m.begin(), m.end())});
  });

  remoteview::ScreenWindow window;
  window.resize(340, 260);
  window.show();
  remoteview::ViewSession session(recorder, window.host(), gdi::Display::trueColor());
  configure(session);
  window.attachSession(&session);
  remoteview::SessionThread thread;
  thread.start(session);

  const uint64_t expected = scene.orders();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(25);
  while (session.stream.ordersRun < expected && std::chrono::steady_clock::now() < deadline) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Let the window show the last batches.
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(session.stream.ordersRun.load(), expected);
  EXPECT_EQ(session.stream.invalidOrders, 0);
  EXPECT_EQ(service.plays(), 1u);

  {
    std::lock_guard lock(recordLock);
    ASSERT_EQ(received.messages.size(), scene.messages.size());
    for (size_t i = 0; i < scene.messages.size(); ++i)
      EXPECT_EQ(received.messages[i].body, scene.messages[i].body) << "message " << i;
  }

  // The offscreen bitmap equals a replay of the same orders.
  const std::vector<uint8_t> expectedPicture = replayedPicture(scene);
  QImage shot;
  {
    std::lock_guard lock(session.screen.drawing);
    const gdi::Surface* screen = session.screen.offscreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(std::equal(expectedPicture.begin(), expectedPicture.end(), screen->bits()));
  }
  // The window shows it: the client area is the 320 x 240 picture, centred.
  shot = window.grab().toImage();
  const QRect client = window.clientArea();
  EXPECT_EQ(client, QRect(10, 10, 320, 240));
  {
    std::lock_guard lock(session.screen.drawing);
    const gdi::Surface& screen = *session.screen.offscreen();
    int differing = 0;
    for (int y = 0; y < 240; y += 7) {
      for (int x = 0; x < 320; x += 7) {
        const gdi::ColorRef c = screen.colorAt(x, y);
        const QRgb want = qRgb(gdi::redOf(c), gdi::greenOf(c), gdi::blueOf(c));
        differing += (shot.pixel(client.left() + x, client.top() + y) | 0xFF000000u) != want;
      }
    }
    EXPECT_EQ(differing, 0);
  }

  thread.stop();
  window.attachSession(nullptr);
  service.stop();
  CloseClientHandle(handle);
}

TEST(ViewLive, TheAgentsSceneIsDrawnInTheWindowAndOffscreen) {
  testing::AgentHost host;
  showScene(host, refagent::scene::buildDesktopScene(sceneOptions()));
}

// The same with an agent that answers only datagrams and loses some.
TEST(ViewLive, TheSceneComesOverUdpUnderInjectedLoss) {
  setenv("ZEL_RELAY_DATAGRAM_RESEND_MS", "300", 1);
  testing::AgentHost host({}, [](refagent::AgentOptions& options) {
    options.tcp = false;
    options.udp = true;
  });
  refagent::DatagramInjection injection;
  injection.toConsole.loss = injection.fromConsole.loss = 0.05;
  injection.toConsole.reorder = 0.10;
  injection.seed = 11;
  host.agent().datagramView().setInjection(injection);
  host.agent().datagramView().setRetransmitInterval(std::chrono::milliseconds(100));
  showScene(host, refagent::scene::buildDesktopScene(sceneOptions()));
}

// The same desktop sent as pixels: the frame buffer takes the offscreen
// bitmap's place and the window shows it.
TEST(ViewLive, TheAgentsFrameBufferDesktopIsShownAsSent) {
  testing::AgentHost host;
  showScene(host, refagent::scene::buildFrameBufferScene(sceneOptions(), 16).recording);
}

}  // namespace
}  // namespace zel
