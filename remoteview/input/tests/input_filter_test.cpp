/*
 * Drives an InputFilter on a real Qt widget with synthesized key, mouse and focus events, then
 * reads the agent's records from the fixture's send buffer. Keys are taken from the widget and
 * menu shortcuts are held back. A focusing click stays local, and drag mode and the viewer's own
 * pointer moves are not forwarded. Detaching passes everything to the widget, and the captured
 * state follows the window grab's replies.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include "remoteview/input/input_filter.h"
#include "remoteview/input/key_map.h"
#include "remoteview/input/tests/input_fixture.h"
#include "remoteview/input/window_keyboard_grab.h"

namespace zel::remoteview::input {
namespace {

using testing::key;
using testing::mouse;
using testing::Record;

// Counts the key presses that reach the widget, showing whether the filter consumed them.
class CountingWidget final : public QWidget {
 public:
  int keyPresses = 0;

 protected:
  void keyPressEvent(QKeyEvent*) override { ++keyPresses; }
};

// A window with its picture at (4, 4), the filter on it, and a session.
struct FilterFixture : testing::InputFixture {
  // The picture starts at (4, 4), so client (14, 24) reaches the agent as (10, 20).
  FilterFixture()
      : filter(
            window, [] { return QRect(4, 4, 1024, 768); }, synthetic, console) {
    window.setFocusPolicy(Qt::StrongFocus);
    window.setMouseTracking(true);
    // The 1024 x 768 picture plus 4 pixels on each side.
    window.resize(1032, 776);
    filter.attach(&keys, &mice);
  }
  // Detaches in the destructor body, before any member is destroyed, so the filter holds no
  // pointers to the base's forwarders when it goes.
  ~FilterFixture() { filter.attach(nullptr, nullptr); }

  void sendKey(QEvent::Type type, int qtKey, uint32_t linuxCode,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The native scan code is the Linux code plus kWindowSystemCodeOffset, as KeyIdentity expects
    // it.
    QKeyEvent event(type, qtKey, modifiers, linuxCode + kWindowSystemCodeOffset, 0, 0);
    QApplication::sendEvent(&window, &event);
  }
  void sendMouse(QEvent::Type type, Qt::MouseButton button, QPoint at,
                 Qt::MouseButtons buttons = Qt::NoButton) {
    QMouseEvent event(type, at, window.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&window, &event);
  }

  CountingWidget window;
  InputFilter filter;
};

TEST(InputFilter, KeysGoToTheAgentAndNeverToTheWindow) {
  FilterFixture f;
  f.sendKey(QEvent::KeyPress, Qt::Key_Right, 106);
  f.sendKey(QEvent::KeyRelease, Qt::Key_Right, 106);
  EXPECT_EQ(f.records(), (std::vector<Record>{key(0x27, 0xE0), key(0x27, 0x4D), key(0x8027, 0xE0),
                                              key(0x8027, 0xCD)}));
  EXPECT_EQ(f.window.keyPresses, 0);
}

TEST(InputFilter, MenuShortcutsDoNotActWhileASessionRuns) {
  FilterFixture f;
  QAction quit(&f.window);
  quit.setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Q));
  f.window.addAction(&quit);
  int triggered = 0;
  QObject::connect(&quit, &QAction::triggered, [&] { ++triggered; });
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier);
  override.ignore();
  // Qt's ShortcutOverride arrives ignored; accepting it makes Qt deliver the key to the widget
  // instead of firing the shortcut.
  QApplication::sendEvent(&f.window, &override);
  EXPECT_TRUE(override.isAccepted());
  EXPECT_EQ(triggered, 0);
}

TEST(InputFilter, TheClickThatFocusesTheWindowStaysLocal) {
  FilterFixture f;
  QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
  QApplication::sendEvent(&f.window, &focus);
  f.sendMouse(QEvent::MouseButtonPress, Qt::LeftButton, {14, 24}, Qt::LeftButton);
  f.sendMouse(QEvent::MouseButtonRelease, Qt::LeftButton, {14, 24});
  EXPECT_TRUE(f.records().empty());
  f.sendMouse(QEvent::MouseButtonPress, Qt::LeftButton, {14, 24}, Qt::LeftButton);
  f.sendMouse(QEvent::MouseButtonRelease, Qt::LeftButton, {14, 24});
  // The second click goes as a move, a down and an up at the picture-relative point.
  EXPECT_EQ(f.records(),
            (std::vector<Record>{mouse(kMouseMove, 10, 20), mouse(kMouseLeftDown, 10, 20),
                                 mouse(kMouseLeftUp, 10, 20)}));
}

TEST(InputFilter, DragModeAndOwnPointerMovesAreNotForwarded) {
  FilterFixture f;
  f.sendMouse(QEvent::MouseMove, Qt::NoButton, {5, 5});  // the first move only counts
  f.filter.setDragMode(true);
  f.sendMouse(QEvent::MouseButtonPress, Qt::LeftButton, {10, 10}, Qt::LeftButton);
  f.sendMouse(QEvent::MouseMove, Qt::NoButton, {50, 50}, Qt::LeftButton);
  f.sendMouse(QEvent::MouseButtonRelease, Qt::LeftButton, {50, 50});
  EXPECT_TRUE(f.records().empty());
  // Releasing the button ends drag mode.
  EXPECT_FALSE(f.filter.dragMode());
  const QPoint at(30, 30);
  const QPoint global = f.window.mapToGlobal(at);
  // Once the global point is noted, the next move there is recognised as the viewer's own and
  // swallowed. The repeat at the same point is then sent, at 30 - 4 = 26.
  f.synthetic.notePointerMove(gdi::Point{global.x(), global.y()});
  f.sendMouse(QEvent::MouseMove, Qt::NoButton, at);
  EXPECT_TRUE(f.records().empty());
  f.sendMouse(QEvent::MouseMove, Qt::NoButton, at);
  EXPECT_EQ(f.records(), std::vector<Record>{mouse(kMouseMove, 26, 26)});
}

TEST(InputFilter, WithoutASessionNothingIsTaken) {
  FilterFixture f;
  f.filter.attach(nullptr, nullptr);
  f.sendKey(QEvent::KeyPress, Qt::Key_A, 30);
  EXPECT_EQ(f.window.keyPresses, 1);
  EXPECT_TRUE(f.records().empty());
}

// A window grab that answers when the test says, as a Wayland compositor
// answers the shortcuts inhibitor.
class AnsweringGrab final : public WindowKeyboardGrab {
 public:
  void take() override { ++takes; }
  // Giving back answers false at once, as a compositor withdrawing the grab does.
  void giveBack() override {
    ++giveBacks;
    answer(false);
  }
  // Replies through the base's onCaptured callback, and does nothing when none is installed.
  void answer(bool captured) {
    if (onCaptured) onCaptured(captured);
  }
  int takes = 0;
  int giveBacks = 0;
};

TEST(InputFilter, KeysAreCapturedOnlyWhileTheWindowSystemSaysSo) {
  testing::InputFixture input;
  QWidget window;
  window.setFocusPolicy(Qt::StrongFocus);
  auto owned = std::make_unique<AnsweringGrab>();
  AnsweringGrab& grab = *owned;
  // The filter owns the grab, and the test keeps a reference to count calls and answer.
  InputFilter filter(
      window, [] { return QRect(0, 0, 1024, 768); }, input.synthetic, input.console,
      std::move(owned));
  std::vector<bool> told;
  filter.onCaptureChanged = [&](bool captured) { told.push_back(captured); };
  filter.attach(&input.keys, &input.mice);
  window.show();
  window.activateWindow();
  // The focus changes below only take effect in an active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.setFocus(Qt::OtherFocusReason);

  filter.setCaptureWanted(true);
  EXPECT_EQ(grab.takes, 1);
  EXPECT_FALSE(filter.captured()) << "asked, not yet granted";
  grab.answer(true);
  EXPECT_TRUE(filter.captured());
  // Taken back by the window system: wanted again, the filter asks anew.
  grab.answer(false);
  EXPECT_FALSE(filter.captured());
  filter.setCaptureWanted(true);
  EXPECT_EQ(grab.takes, 2);
  grab.answer(true);
  // The focus elsewhere gives the keyboard back.
  window.clearFocus();
  EXPECT_EQ(grab.giveBacks, 1);
  EXPECT_FALSE(filter.captured());
  // The callback reports each change: granted, taken back, granted again, given back.
  EXPECT_EQ(told, (std::vector<bool>{true, false, true, false}));
  filter.attach(nullptr, nullptr);
}

}  // namespace
}  // namespace zel::remoteview::input
