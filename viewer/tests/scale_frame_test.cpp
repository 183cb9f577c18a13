// View > Scale in the frame: the mode chosen is kept for the address and
// goes to the running view; a later view of the same address starts with it.
// The full-screen bar: shown when the pointer rests at the top edge.
#include <gtest/gtest.h>

#include <QAction>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include "remoteview/control/iremotecontrol.h"
#include "viewer/command_ids.h"
#include "viewer/full_screen_bar.h"
#include "viewer/main_frame.h"
#include "viewer/remote_view_host.h"
#include "viewer/scale_memory.h"
#include "viewer/scale_menu.h"
#include "viewer/tests/viewing_frame_test.h"

namespace zel::viewer {
namespace {

class ScaleFrameTest : public testing::ViewingFrameTest {};

int32_t viewScale(MainFrame& frame) {
  int32_t value = -1;
  frame.remoteViewHost()->control()->GetSetting(remoteview::setting::kViewScale, &value);
  return value;
}

TEST_F(ScaleFrameTest, TheModeChosenIsKeptForTheAddressAndSentToTheView) {
  zel::testing::AgentHost host(agentProfile("SCALE-PC"));
  {
    auto frame = openViewing(host);
    const auto closeAnyway = qScopeGuard([&] { frame->close(); });
    ScaleMenu* menu = frame->scaleMenu();
    ASSERT_NE(menu, nullptr);
    Q_EMIT menu->aboutToShow();
    EXPECT_TRUE(menu->item(8)->isChecked()) << "1:1 until another is chosen";
    EXPECT_EQ(viewScale(*frame), 8);
    menu->item(0)->trigger();  // Fit to Window
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewScale(*frame) == 0; }, 10000));
    EXPECT_EQ(loadScaleMode(host.text()), 0u);
    EXPECT_EQ(loadScaleMode("another-pc"), 8u) << "other addresses keep theirs";
    menu->item(4)->trigger();  // 50 %
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewScale(*frame) == 4; }, 10000));
  }
  auto frame = openViewing(host);
  const auto closeAnyway = qScopeGuard([&] { frame->close(); });
  EXPECT_EQ(viewScale(*frame), 4) << "the address's mode comes back with its next view";
  Q_EMIT frame->scaleMenu()->aboutToShow();
  EXPECT_TRUE(frame->scaleMenu()->item(4)->isChecked());
}

TEST_F(ScaleFrameTest, TheFullScreenBarShowsWhenThePointerRestsAtTheTop) {
  auto frame = testing::openFrame("");
  const auto closeAnyway = qScopeGuard([&] { frame->close(); });
  FullScreenBar* bar = frame->fullScreenBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->active()) << "only in full screen";

  frame->postMessage(frame_message::kSuperMaximize, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->fullScreen() && bar->active(); }, 10000));
  QTest::mouseMove(frame.get(), QPoint(frame->width() / 2, 200));
  QTest::mouseMove(frame.get(), QPoint(frame->width() / 2, 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 10000));
  EXPECT_EQ(bar->y(), 0);
  EXPECT_EQ(bar->scaleButton()->menu(), frame->scaleMenu()) << "the same scale modes";
  // The keyboard button shows the capture as the view reports it.
  frame->postMessage(frame_message::kKeyboardHooked, 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->keyboardButton()->isChecked(); }, 10000));
  frame->postMessage(frame_message::kKeyboardHooked, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->keyboardButton()->isChecked(); }, 10000));
  // Away from the bar it hides; back at the edge it shows again.
  QTest::mouseMove(frame.get(), QPoint(frame->width() / 2, frame->height() / 2));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 10000));
  QTest::mouseMove(frame.get(), QPoint(frame->width() / 3, 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 10000));

  QTest::mouseClick(bar->leaveButton(), Qt::LeftButton);
  EXPECT_FALSE(frame->fullScreen());
  EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(bar->active());
}

}  // namespace
}  // namespace zel::viewer
