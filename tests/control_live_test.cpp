// Remote control end to end: the viewer (its frame, with the remote view
// control created by ProgID from libzelscreen.so) against the real proxy and
// the reference agent's desktop. A key typed in the view reaches the agent
// as the right records, and the agent's redraw of the line it typed the key
// into appears in the view, painted from the offscreen bitmap.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTest>
#include <chrono>

#include "refagent/scene/desktop_scene.h"
#include "refagent/scene/input_echo.h"
#include "refagent/scene/scene_service.h"
#include "remoteview/surface/view_geometry.h"
#include "tests/connect_test_support.h"
#include "tests/support/remote_control_registry_test.h"
#include "viewer/command_ids.h"
#include "viewer/command_line.h"
#include "viewer/main_frame.h"
#include "viewer/remote_view_host.h"
#include "viewer/tests/viewer_test_support.h"

namespace zel {
namespace {

using refagent::scene::UpstreamRecord;
using Record = std::vector<uint8_t>;

constexpr uint32_t kLinuxKeyA = 30;
constexpr uint32_t kLinuxKeyRight = 106;
constexpr uint32_t kWindowSystemOffset = 8;

using ControlLiveTest = zel::testing::RemoteControlRegistryTest;

std::vector<Record> keyRecords(const std::vector<UpstreamRecord>& records) {
  std::vector<Record> keys;
  for (const UpstreamRecord& r : records) {
    if (r.code() == 1) keys.push_back(r.bytes);
  }
  return keys;
}

void typeKey(QWidget& view, int qtKey, uint32_t linuxCode) {
  QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, linuxCode + kWindowSystemOffset, 0, 0);
  QApplication::sendEvent(&view, &press);
  QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier, linuxCode + kWindowSystemOffset, 0,
                    0);
  QApplication::sendEvent(&view, &release);
}

// Where two pictures of the view differ inside `area` (the remote picture;
// the band around it moves on its own).
QRect differences(const QImage& a, const QImage& b, const QRect& area) {
  QRect box;
  const QRect inside = area & a.rect() & b.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

TEST_F(ControlLiveTest, AKeyTypedInTheViewReachesTheAgentAndItsRedrawComesBack) {
  refagent::AgentProfile profile;
  profile.machineName = "DEMO-DESKTOP";
  profile.securityType = 0;
  zel::testing::AgentHost host(profile);
  refagent::scene::SceneOptions options;
  options.width = 320;
  options.height = 240;
  options.durationMs = 500;
  refagent::scene::SceneService scene(refagent::scene::buildDesktopScene(options), 1.0);
  scene.attach(host.agent().view());
  const refagent::scene::Box line = refagent::scene::typingLine(options);
  refagent::scene::InputEcho echo(line);
  echo.attach(host.agent().view());

  const viewer::ParsedCommandLine parsed = viewer::parseCommandLine(
      viewer::tokenizeCommandLine("-A" + host.text() + " -c\"Remote Control\""));
  auto frame = std::make_unique<viewer::MainFrame>(parsed.options);
  frame->resize(900, 700);
  frame->show();
  QAction* remoteControl = frame->commandAction(viewer::command::kRemoteControl);
  const bool started = QTest::qWaitFor([&] { return remoteControl->isChecked(); }, 60000);
  EXPECT_TRUE(started) << "the view's session starts once the viewer is connected; connected "
                       << frame->connected() << ", view " << frame->remoteViewHost()->viewExists();
  if (!started) {
    frame->close();
    return;
  }
  EXPECT_EQ(frame->windowTitle().toLower().toStdString(), "remote control - demo-desktop")
      << "the view names the agent in the title";

  // The agent gets the session parameters, plays its desktop, and draws the
  // empty line a little later.
  ASSERT_TRUE(scene.waitFinished(std::chrono::seconds(20)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return echo.redraws() >= 1; }, 10000));
  QWidget* control = frame->remoteViewHost()->focusProxy();
  ASSERT_NE(control, nullptr);
  QWidget* view = control->focusProxy();
  ASSERT_NE(view, nullptr);
  // The remote picture, centred in the window.
  const remoteview::Size remote{options.width, options.height};
  const gdi::Rect client =
      remoteview::clientRect({view->width(), view->height()}, true, false, remote, remote);
  const QRect picture(client.left, client.top, int(client.width()), int(client.height()));
  ASSERT_EQ(picture.size(), QSize(options.width, options.height));
  QTest::qWait(300);
  const QImage before = view->grab().toImage().convertToFormat(QImage::Format_RGB32);

  typeKey(*view, Qt::Key_A, kLinuxKeyA);
  typeKey(*view, Qt::Key_Right, kLinuxKeyRight);
  const std::vector<Record> expected = {{1, 0x41, 0x00, 0x1E}, {1, 0x41, 0x80, 0x9E},
                                        {1, 0x27, 0x00, 0xE0}, {1, 0x27, 0x00, 0x4D},
                                        {1, 0x27, 0x80, 0xE0}, {1, 0x27, 0x80, 0xCD}};
  ASSERT_TRUE(
      echo.waitFor([&](const std::vector<UpstreamRecord>& r) { return keyRecords(r).size() >= 6; },
                   std::chrono::seconds(10)));
  EXPECT_EQ(keyRecords(echo.records()), expected);
  EXPECT_EQ(echo.typed(), "a");

  // The agent drew the line again with the letter; the view shows it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return echo.redraws() >= 2; }, 10000));
  QImage after;
  QRect changed;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        after = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        changed = differences(before, after, picture);
        return !changed.isEmpty();
      },
      10000));
  EXPECT_LE(changed.width(), line.right - line.left);
  EXPECT_LE(changed.height(), line.bottom - line.top);
  bool ink = false;
  for (int y = changed.top(); y <= changed.bottom(); ++y) {
    for (int x = changed.left(); x <= changed.right(); ++x)
      ink = ink || (after.pixel(x, y) & 0xFFFFFFu) == 0x282830u;
  }
  EXPECT_TRUE(ink) << "the letter is drawn in the line's ink";

  frame->close();
  EXPECT_TRUE(host.agent().waitFor([](const auto& c) { return c.endSessions == 1; },
                                   std::chrono::seconds(30)));
  frame.reset();
  echo.stop();
  scene.stop();
}

}  // namespace
}  // namespace zel
