// Keyboard capture on Wayland without the keyboard filter service: the
// viewer (its frame, with the remote view control from libzelscreen.so)
// runs on a real headless Wayland compositor that offers the shortcuts
// inhibitor, connected through the real proxy to the reference agent. The
// view with the focus asks the compositor to inhibit its shortcuts and
// "KB" shows once the compositor says the inhibitor is active and goes out
// when the compositor's user takes the shortcuts back; the capture hotkey
// gives them back and asks again, and the focus moving to another window
// gives them back too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "platform/system/pooled_threads.h"
#include "tests/agent_view_test.h"
#include "tests/support/headless_compositor.h"

namespace zel {
namespace {

zel::testing::HeadlessCompositor* compositor = nullptr;

class WaylandCaptureTest : public zel::testing::AgentViewTest {
 protected:
  // The agent's desktop, the frame with the view running and focused.
  void openView() {
    ASSERT_TRUE(QGuiApplication::platformName().startsWith("wayland"));
    openAgentView("WAYLAND-PC");
    ASSERT_FALSE(HasFatalFailure());
    // The compositor gives the new window the focus.
    ASSERT_TRUE(waitActive(*frame));
    view->setFocus(Qt::MouseFocusReason);
  }

  // Qt's Wayland platform claims no window activation, though it follows
  // the compositor's: QTest's own wait would only wait for the exposure.
  static bool waitActive(QWidget& window) {
    return QTest::qWaitFor([&] { return window.isActiveWindow(); }, 30000);
  }
  bool captured() { return frame->keyboardPaneText() == "KB"; }
  bool waitCaptured(bool on) {
    return QTest::qWaitFor([&] { return captured() == on; }, 30000);
  }
  void pressHotkey() {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
  }
};

TEST_F(WaylandCaptureTest, TheCompositorInhibitsItsShortcutsWhileTheViewHasTheFocus) {
  setenv("ZELKBD_SOCKET", "/nonexistent/zelkbd.sock", 1);
  openView();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(waitCaptured(true)) << "the compositor's inhibitor is active for the view";

  // The compositor's user takes the shortcuts back (sway's binding for it
  // runs this command): "KB" goes out; the hotkey asks for them anew.
  ASSERT_TRUE(compositor->command("seat - shortcuts_inhibitor deactivate"));
  EXPECT_TRUE(waitCaptured(false)) << "the compositor took the shortcuts back";
  pressHotkey();
  EXPECT_TRUE(waitCaptured(true)) << "the hotkey asks the compositor again";

  // The capture hotkey gives the shortcuts back; again, takes them again
  // with a new inhibitor, which the compositor activates too.
  pressHotkey();
  EXPECT_TRUE(waitCaptured(false)) << "the hotkey gives the keyboard back";
  pressHotkey();
  EXPECT_TRUE(waitCaptured(true)) << "the hotkey captures again";

  // Another window takes the focus: the inhibitor goes; back in the view
  // the compositor inhibits its shortcuts once more.
  auto other = std::make_unique<QWidget>();
  other->resize(200, 100);
  other->show();
  ASSERT_TRUE(waitActive(*other));
  EXPECT_TRUE(waitCaptured(false)) << "the focus elsewhere gives the keyboard back";
  other.reset();
  ASSERT_TRUE(waitActive(*frame));
  view->setFocus(Qt::MouseFocusReason);
  EXPECT_TRUE(waitCaptured(true)) << "the focus back in the view captures again";
  close();
}

}  // namespace
}  // namespace zel

// The compositor runs before the application connects to it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  zel::testing::HeadlessCompositor sway;
  if (sway.socket().empty()) {
    ADD_FAILURE() << "the headless Wayland compositor (sway) did not start";
    return 1;
  }
  zel::compositor = &sway;
  setenv("WAYLAND_DISPLAY", sway.socket().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "wayland", 1);
  zel::system::PooledThreadsSettle settle;
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
