// A text-mode agent end to end: the viewer's frame starts remote control
// on an agent of OS type 16; the remote view control polls the reference
// agent's text-mode agent through zellink and the real proxy, shows its
// character screen, and the keys and clicks the operator gives the view
// reach the agent (the keys appear at its prompt). When nothing changes the
// polls slow down.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <memory>

#include "refagent/textmode/text_agent.h"
#include "tests/connect_test_support.h"
#include "tests/support/remote_control_registry_test.h"
#include "viewer/command_ids.h"
#include "viewer/connection_state.h"
#include "viewer/main_frame.h"
#include "viewer/remote_view_host.h"

namespace zel {
namespace {

using viewer::ConnectionPhase;
namespace command = viewer::command;

using TextModeLiveTest = testing::RemoteControlRegistryTest;

// Whether many pixels of the picture have colour `rgb`.
bool showsColour(const QImage& image, QRgb rgb) {
  int found = 0;
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2)
      found += (image.pixel(x, y) & 0xFFFFFF) == rgb;
  }
  return found > 100;
}

// Whether the picture shows the agent's title row (white on blue, 0x1F).
bool showsTitleRow(const QImage& image) {
  return showsColour(image, 0x000080);
}

TEST_F(TextModeLiveTest, TheAgentsScreenIsShownAndKeysAndClicksReachIt) {
  refagent::AgentProfile profile;
  profile.machineName = "DOS-PC";
  profile.osType = 16;
  profile.loadedCodeType = 1;
  zel::testing::AgentHost host(profile);
  auto agent = std::make_shared<refagent::textmode::TextAgent>();
  host.agent().setTextAgent(agent);

  auto frame = viewer::testing::openFrame("-A" + host.text());
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->connected(); }, 90000));
  frame->commandAction(command::kRemoteControl)->trigger();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return frame->connection().phase == ConnectionPhase::kViewing; }, 90000));
  // The screen arrives in polls.
  ASSERT_TRUE(QTest::qWaitFor([&] { return showsTitleRow(frame->grab().toImage()); }, 60000))
      << "the agent's character screen is shown";

  // The view has the focus once the session runs; type as the operator does.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != nullptr; }, 30000));
  QWidget* view = QApplication::focusWidget();
  QTest::keyClicks(view, "ver");
  ASSERT_TRUE(QTest::qWaitFor([&] { return agent->row(2).substr(0, 7) == "C:\\>ver"; }, 30000))
      << agent->row(2);
  QTest::keyClick(view, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return agent->row(3).starts_with("Reference text-mode agent, version"); }, 30000));
  EXPECT_EQ(agent->counters().lastStuffing, 0) << "scan codes without BIOS stuffing";

  // A click in the view: a move, the button down and up.
  const QPoint at = view->rect().center();
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const auto& m : agent->counters().mouse) {
          if (m.event == 2 && m.button == 1) return true;
        }
        return false;
      },
      30000));

  // Nothing changes: the polls slow down to the back-off's intervals.
  ASSERT_TRUE(QTest::qWaitFor([&] { return agent->counters().lastPollGapMs >= 50; }, 60000))
      << "polls slow down when nothing changes";

  // A graphics video mode: the agent's test picture (bars over a yellow and
  // light blue checkerboard) is shown; any key brings the prompt back.
  QTest::keyClicks(view, "gfx");
  QTest::keyClick(view, Qt::Key_Return);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return showsColour(frame->grab().toImage(), 0xFCFC00); }, 60000))
      << "the picture of graphics mode 18 is shown";
  QTest::keyClick(view, Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QImage image = frame->grab().toImage();
        return showsTitleRow(image) && !showsColour(image, 0xFCFC00);
      },
      60000))
      << "the character screen is back";
  frame->close();
}

}  // namespace
}  // namespace zel
