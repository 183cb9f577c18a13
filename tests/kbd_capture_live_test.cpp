// Keyboard capture through the keyboard filter service, end to end: the
// viewer (its frame, with the remote view control from libzelscreen.so),
// the filter's control endpoint served on simulated keyboards, the real
// proxy and the reference agent. With the view focused the filter captures
// the keyboards (only while the view has the focus), Alt+Tab and the Super
// key reach the agent as the right key records and not the console, and the
// filter's hotkey, which follows the host's setting of hotkey entry 5, gives
// the keyboard back from the keyboard alone. Without a usable service the
// window grabs the keyboard instead, and the same hotkey typed in the view
// gives it back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "kbdfilter/control_server.h"
#include "kbdfilter/listen_socket.h"
#include "kbdfilter/simulated_keyboard_class.h"
#include "refagent/scene/input_echo.h"
#include "remoteview/control/iremotecontrol.h"
#include "tests/agent_view_test.h"

namespace zel {
namespace {

using refagent::scene::UpstreamRecord;
using Record = std::vector<uint8_t>;

constexpr uint16_t kE0 = 2;
constexpr uint16_t kBreak = 1;

std::vector<Record> keyRecords(const std::vector<UpstreamRecord>& records) {
  std::vector<Record> keys;
  for (const UpstreamRecord& r : records) {
    if (r.code() == 1) keys.push_back(r.bytes);
  }
  return keys;
}

// The filter's endpoint on simulated keyboards, served on a thread of its
// own at a private path that the viewer is pointed at.
class FilterService {
 public:
  explicit FilterService(size_t count) : keyboards(count) {
    dir_ = std::filesystem::temp_directory_path() / ("zelkbd-live-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    path = (dir_ / "control").string();
    listen_ = kbd::listenAt(path, std::nullopt);
    server_ = std::make_unique<kbd::ControlServer>(this->keyboards, listen_, std::nullopt);
    loop_ = std::thread([this] { server_->run(); });
  }
  ~FilterService() {
    server_->stop();
    loop_.join();
    server_.reset();
    ::close(listen_);
    std::filesystem::remove_all(dir_);
  }

  kbd::SimulatedKeyboardClass keyboards;
  std::string path;

 private:
  std::filesystem::path dir_;
  int listen_ = -1;
  std::unique_ptr<kbd::ControlServer> server_;
  std::thread loop_;
};

class KeyboardCaptureTest : public zel::testing::AgentViewTest {
 protected:
  void TearDown() override {
    unsetenv("ZELKBD_SOCKET");
    AgentViewTest::TearDown();
  }

  // The agent's desktop, the frame with the view running and focused.
  void openView(const std::string& endpoint) {
    setenv("ZELKBD_SOCKET", endpoint.c_str(), 1);
    openAgentView("KBD-PC");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return echo->redraws() >= 1; }, 10000));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    view->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->keyboardPaneText() == "KB"; }, 30000))
        << "the view with the focus captures the keyboard";
  }

  // The operator types the capture hotkey into the focused window.
  static void typeHotkey() {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
  }
  bool waitPane(bool captured) {
    return QTest::qWaitFor([&] { return (frame->keyboardPaneText() == "KB") == captured; }, 20000);
  }
};

TEST_F(KeyboardCaptureTest, SystemKeysReachTheAgentAndTheHotkeyGivesTheKeyboardBack) {
  FilterService service(1);
  openView(service.path);
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.keyboards.intercepting(); }, 10000))
      << "the filter captures the keyboards";

  // Alt+Tab, then the left Super key.
  service.keyboards.key(0x38);
  service.keyboards.key(0x0F);
  service.keyboards.key(0x0F, kBreak);
  service.keyboards.key(0x38, kBreak);
  service.keyboards.key(0x5B, kE0);
  service.keyboards.key(0x5B, kE0 | kBreak);
  const std::vector<Record> expected = {
      {1, 0x12, 0x00, 0x38}, {1, 0x09, 0x00, 0x0F}, {1, 0x09, 0x80, 0x8F}, {1, 0x12, 0x80, 0xB8},
      {1, 0x5B, 0x00, 0xE0}, {1, 0x5B, 0x00, 0x5B}, {1, 0x5B, 0x80, 0xE0}, {1, 0x5B, 0x80, 0xDB}};
  // The view handles the captured keys on this thread: it keeps running while
  // the test waits.
  ASSERT_TRUE(QTest::qWaitFor([&] { return keyRecords(echo->records()).size() >= 8; }, 20000));
  EXPECT_EQ(keyRecords(echo->records()), expected);
  EXPECT_TRUE(service.keyboards.console().empty()) << "the console's desktop saw none of them";

  // Ctrl+Alt+1, the filter's hotkey: the keyboard goes back to the console,
  // the agent gets the chord's releases, the pane says so.
  service.keyboards.key(0x1D);
  service.keyboards.key(0x38);
  service.keyboards.key(0x02);
  EXPECT_TRUE(QTest::qWaitFor([&] { return frame->keyboardPaneText().isEmpty(); }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !service.keyboards.intercepting(); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return keyRecords(echo->records()).size() >= 13; }, 20000));
  const std::vector<Record> keys = keyRecords(echo->records());
  const std::vector<Record> chord(keys.begin() + 8, keys.end());
  EXPECT_EQ(chord, (std::vector<Record>{{1, 0x11, 0x00, 0x1D},
                                        {1, 0x12, 0x00, 0x38},
                                        {1, 0x31, 0x80, 0x82},
                                        {1, 0x11, 0x80, 0x9D},
                                        {1, 0x12, 0x80, 0xB8}}));
  // The operator lets go of the chord: the console has the keyboard.
  service.keyboards.key(0x02, kBreak);
  service.keyboards.key(0x38, kBreak);
  service.keyboards.key(0x1D, kBreak);
  service.keyboards.clearConsole();
  service.keyboards.key(0x0F);
  EXPECT_EQ(service.keyboards.console().size(), 1u) << "the console has the keyboard";

  // The view's own hotkey (the console's keys reach the window again)
  // captures once more.
  typeHotkey();
  EXPECT_TRUE(waitPane(true));
  EXPECT_TRUE(QTest::qWaitFor([&] { return service.keyboards.intercepting(); }, 10000));
  // The chord's last key typed twice is two 1s for the agent, not the chord.
  for (int i = 0; i < 2; ++i) {
    service.keyboards.key(0x02);
    service.keyboards.key(0x02, kBreak);
  }
  const std::vector<Record> ones = {
      {1, 0x31, 0x00, 0x02}, {1, 0x31, 0x80, 0x82}, {1, 0x31, 0x00, 0x02}, {1, 0x31, 0x80, 0x82}};
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const std::vector<Record> all = keyRecords(echo->records());
        return all.size() >= ones.size() &&
               std::equal(ones.begin(), ones.end(), all.end() - long(ones.size()));
      },
      20000));
  EXPECT_TRUE(service.keyboards.intercepting());
  EXPECT_EQ(frame->keyboardPaneText(), "KB");
  close();
  EXPECT_FALSE(service.keyboards.intercepting()) << "closing the view ends the capture";
}

TEST_F(KeyboardCaptureTest, TheCaptureFollowsTheFocusAndTheHotkeyFollowsSetting107) {
  FilterService service(1);
  openView(service.path);
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.keyboards.intercepting(); }, 10000));

  // Another window takes the focus: the keyboards go back to the console;
  // back in the view they are captured again.
  auto other = std::make_unique<QWidget>();
  other->resize(200, 100);
  other->show();
  other->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(other.get()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !service.keyboards.intercepting(); }, 10000))
      << "the focus elsewhere ends the capture";
  EXPECT_TRUE(waitPane(false));
  other.reset();
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  view->setFocus(Qt::MouseFocusReason);
  EXPECT_TRUE(QTest::qWaitFor([&] { return service.keyboards.intercepting(); }, 10000))
      << "the focus back in the view captures again";
  EXPECT_TRUE(waitPane(true));

  // The host makes Ctrl+Alt+2 the capture hotkey (entry 5): the filter's
  // chord is reloaded. Ctrl+Alt+1 is now ordinary keys for the agent...
  constexpr int32_t kCtrlAlt = 6;
  ASSERT_EQ(frame->remoteViewHost()->control()->SetSetting(remoteview::setting::kHotkey,
                                                           (5 << 16) | ('2' << 8) | kCtrlAlt),
            0);
  const size_t before = keyRecords(echo->records()).size();
  for (uint16_t make : {0x1D, 0x38, 0x02})
    service.keyboards.key(make);
  for (uint16_t make : {0x02, 0x38, 0x1D})
    service.keyboards.key(make, kBreak);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return keyRecords(echo->records()).size() >= before + 6; }, 20000));
  const std::vector<Record> keys = keyRecords(echo->records());
  EXPECT_EQ(std::vector<Record>(keys.begin() + long(before), keys.end()),
            (std::vector<Record>{{1, 0x11, 0x00, 0x1D},
                                 {1, 0x12, 0x00, 0x38},
                                 {1, 0x31, 0x00, 0x02},
                                 {1, 0x31, 0x80, 0x82},
                                 {1, 0x12, 0x80, 0xB8},
                                 {1, 0x11, 0x80, 0x9D}}));
  EXPECT_TRUE(service.keyboards.intercepting());
  // ...and Ctrl+Alt+2 gives the keyboard back.
  for (uint16_t make : {0x1D, 0x38, 0x03})
    service.keyboards.key(make);
  EXPECT_TRUE(waitPane(false)) << "the new hotkey gives the keyboard back";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !service.keyboards.intercepting(); }, 10000));
  close();
}

TEST_F(KeyboardCaptureTest, WithoutAUsableServiceTheWindowGrabsTheKeyboard) {
  struct Case {
    const char* what;
    size_t keyboards;  // of a service; SIZE_MAX: none serves the endpoint
  };
  const Case cases[] = {{"no service", SIZE_MAX}, {"a service without keyboards", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<FilterService> service;
    std::string endpoint = "/nonexistent/zelkbd.sock";
    if (c.keyboards != SIZE_MAX) {
      service = std::make_unique<FilterService>(c.keyboards);
      endpoint = service->path;
    }
    openView(endpoint);
    // The pane shows the window's grab; the service has nothing to capture.
    if (service) {
      EXPECT_FALSE(service->keyboards.intercepting());
    }
    EXPECT_EQ(frame->keyboardPaneText(), "KB");
    // The capture hotkey releases the window's grab from the keyboard
    // alone, and takes it again.
    typeHotkey();
    EXPECT_TRUE(waitPane(false)) << "the hotkey gives the keyboard back";
    typeHotkey();
    EXPECT_TRUE(waitPane(true)) << "the hotkey captures again";
    close();
  }
}

}  // namespace
}  // namespace zel
