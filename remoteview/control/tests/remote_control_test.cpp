/*
 * Drives RemoteControl through its IRemoteControl methods against a scripted link, whose transport
 * keeps every message sent to the agent and lets a test push agent data back. A Recorder sink
 * collects the fired events in call order. waitFor and settle spin the Qt event loop so that work
 * posted to the user-interface thread runs while a test waits. recordsSent cuts the sent messages
 * into single records, so tests can check codes and bytes. Each test builds a ControlFixture,
 * which advises the recorder when made and stops the session and unadvises when it goes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "remoteview/control/remote_control.h"
#include "remoteview/control/tests/scripted_link.h"
#include "remoteview/control/viewer_registry.h"
#include "remoteview/input/hotkey_table.h"
#include "remoteview/input/key_map.h"
#include "remoteview/recording/recording_format.h"
#include "remoteview/session/send_buffer.h"
#include "remoteview/session/session_params.h"
#include "remoteview/session/view_texts.h"
#include "remoteview/stream/order_table.h"
#include "remoteview/window/screen_window.h"

namespace zel::remoteview {
namespace {

using testing::ScriptedLinkScope;

// One fired event; the defaulted equality lets whole event vectors be compared in one EXPECT_EQ.
struct Event {
  char kind;  // 'K' KeyboardHooked, 'S' SessionStarted, 'E' SessionEnded, 'M' SuperMaximize
  int32_t value;
  friend bool operator==(const Event&, const Event&) = default;
};

// Appends one Event per callback, so a test sees both which events came and their order.
class Recorder final : public IRemoteControlEvents {
 public:
  void KeyboardHooked(int32_t on) override { events.push_back({'K', on}); }
  void SessionStarted(int32_t state) override { events.push_back({'S', state}); }
  void SessionEnded() override { events.push_back({'E', 0}); }
  void SuperMaximize(int32_t on) override { events.push_back({'M', on}); }
  // RecordingStopped is stored as 'R' with value 0; its reason goes to recordingReasons, whose
  // size is how tests count the stops.
  void RecordingStopped(const char* reason) override {
    events.push_back({'R', 0});
    recordingReasons.emplace_back(reason);
  }
  // The events without the keyboard ones, which follow the focus.
  std::vector<Event> sessionEvents() const {
    std::vector<Event> out;
    for (const Event& e : events) {
      if (e.kind != 'K') out.push_back(e);
    }
    return out;
  }
  std::vector<Event> events;
  std::vector<std::string> recordingReasons;
};

// Polls the condition, pumping events for up to 10 ms and sleeping 2 ms between checks; after
// timeoutMs (10 s by default) it returns false, so a failed ASSERT ends the test rather than
// hanging it.
template <typename Condition>
bool waitFor(Condition condition, int timeoutMs = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Pumps events for a fixed time with no condition; tests use it where they check that something
// did not happen, or let queued work drain.
void settle(int ms = 100) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The records the agent has been sent, in order.
std::vector<std::vector<uint8_t>> recordsSent(const FeedTransport& transport) {
  // Each record's length comes from its first byte via upstreamRule. A zero length or a record
  // running past the message's end stops that message, and its remaining bytes are dropped; the
  // next message is cut from its start. For example {UP_SUPPRESS_WALLPAPER, 1, UP_EOS_LOCK, 1}
  // gives two 2-byte records.
  std::vector<std::vector<uint8_t>> out;
  for (const std::vector<uint8_t>& message : transport.sent()) {
    for (size_t at = 0; at < message.size();) {
      const size_t n = upstreamRule(message[at]).length;
      if (n == 0 || at + n > message.size()) break;
      out.emplace_back(message.begin() + long(at), message.begin() + long(at + n));
      at += n;
    }
  }
  return out;
}

// True when any sent record starts with the given code.
bool sentCode(const FeedTransport& transport, uint8_t code) {
  for (const auto& r : recordsSent(transport)) {
    if (r[0] == code) return true;
  }
  return false;
}

// The scope is declared before the control, so the scripted link exists when the control takes its
// calls and is destroyed after the control.
struct ControlFixture {
  ControlFixture() : control(scope.link.calls()) {
    control.resize(800, 600);
    cookie = control.Advise(&recorder);
  }
  // Stops first and pumps 10 ms before unadvising, so events fired by the stop still reach the
  // recorder.
  ~ControlFixture() {
    control.StopSession();
    settle(10);
    control.Unadvise(cookie);
  }
  // Starts a session on "127.0.0.2" and waits until the agent has its
  // session parameters.
  void startRunning() {
    // Ready once the parameter record has gone out and at least one event, the SessionStarted, has
    // come; an ASSERT failing here leaves the helper early.
    control.SetClientAddress("127.0.0.2");
    ASSERT_EQ(control.StartSession(), 0);
    ASSERT_TRUE(waitFor([&] { return sentCode(*scope.link.transport, UP_SESSION_PARAMS); }));
    ASSERT_TRUE(waitFor([&] { return !recorder.events.empty(); }));
  }
  FeedTransport& agent() { return *scope.link.transport; }

  ScriptedLinkScope scope;
  RemoteControl control;
  Recorder recorder;
  uint32_t cookie = 0;
};

// Without an address nothing is made and no event fires; StartSessionWRet returns 0 itself and
// puts the reason in its out value.
TEST(RemoteControlStart, WithoutAnAddressReturns87AndShowsWhy) {
  ControlFixture f;
  EXPECT_EQ(f.control.StartSession(), kResultNoAddress);
  settle();
  EXPECT_TRUE(f.recorder.events.empty());
  EXPECT_EQ(f.control.statusText().toStdString(), std::string(viewText(kTextNeedAddress)));
  EXPECT_EQ(f.scope.link.handlesMade, 0);
  int32_t outcome = 0;
  EXPECT_EQ(f.control.StartSessionWRet(&outcome), 0);
  EXPECT_EQ(outcome, kStartNoAddress);
}

// A second start while one runs is refused without a second handle or a second SessionStarted.
TEST(RemoteControlStart, TwiceReturns2402) {
  ControlFixture f;
  f.startRunning();
  EXPECT_EQ(f.control.StartSession(), kResultSessionExists);
  int32_t outcome = 0;
  EXPECT_EQ(f.control.StartSessionWRet(&outcome), 0);
  EXPECT_EQ(outcome, kStartSessionExists);
  EXPECT_EQ(f.recorder.sessionEvents(), (std::vector<Event>{Event{'S', 0}}));
  EXPECT_EQ(f.scope.link.handlesMade, 1);
}

// No handle gives outcome -1; a failed connect passes its error through unchanged. In every case
// SessionStarted carries the outcome and each handle made has been closed.
TEST(RemoteControlStart, FailuresReachSessionStartedAndCloseTheHandle) {
  struct Case {
    bool makeHandle;
    int32_t connectResult;
    int32_t expected;
  };
  for (const Case c : {Case{false, 0, -1}, Case{true, ZEL_ERR_NO_AGENT, ZEL_ERR_NO_AGENT},
                       Case{true, ZEL_ERR_PERMISSION_DENIED, ZEL_ERR_PERMISSION_DENIED}}) {
    ControlFixture f;
    f.scope.link.makeHandle = c.makeHandle;
    f.scope.link.connectResult = c.connectResult;
    f.control.SetClientAddress("127.0.0.2");
    int32_t outcome = 99;
    EXPECT_EQ(f.control.StartSessionWRet(&outcome), 0);
    EXPECT_EQ(outcome, c.expected);
    ASSERT_TRUE(waitFor([&] { return !f.recorder.events.empty(); }));
    EXPECT_EQ(f.recorder.sessionEvents(), (std::vector<Event>{Event{'S', c.expected}}));
    EXPECT_EQ(f.scope.link.handlesClosed.load(), f.scope.link.handlesMade.load());
    EXPECT_FALSE(f.control.sessionRunning());
  }
}

// The connect succeeds (outcome 0), but the thread fails: SessionStarted(0) then SessionEnded, a
// modal notice with kTextNoThread, one handle closed.
TEST(RemoteControlStart, ASessionThreadThatCannotBeMadeReportsTheConnectResultAndTheEnd) {
  ControlFixture f;
  f.control.show();
  f.scope.link.threadFails = true;
  // The message box is modal: answered as an operator would, with Enter.
  QString shown;
  // Every 20 ms, if a modal message box is up, its text is kept and Return is pressed on its
  // focused widget (or the box).
  QTimer operatorAtTheBox;
  QObject::connect(&operatorAtTheBox, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    shown = box->text();
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused != nullptr ? focused : box, Qt::Key_Return);
  });
  operatorAtTheBox.start(20);
  f.control.SetClientAddress("127.0.0.2");
  int32_t outcome = 99;
  EXPECT_EQ(f.control.StartSessionWRet(&outcome), 0);
  EXPECT_EQ(outcome, 0) << "the connect result";
  ASSERT_TRUE(waitFor([&] { return f.recorder.sessionEvents().size() == 2 && !shown.isEmpty(); }));
  EXPECT_EQ(f.recorder.sessionEvents(), (std::vector<Event>{{'S', 0}, {'E', 0}}));
  EXPECT_EQ(shown.toStdString(), std::string(viewText(kTextNoThread)));
  EXPECT_FALSE(f.control.sessionRunning());
  EXPECT_EQ(f.scope.link.handlesClosed, 1);
  // Threads can be made again: the next start runs.
  f.scope.link.threadFails = false;
  f.startRunning();
  EXPECT_TRUE(f.control.sessionRunning());
}

// "Suppress Wallpaper" is read as a text, then as a number that replaces
// it: any text counts as set, a number by its value.
TEST(RemoteControlStart, TheWallpaperSwitchInTheRegistryReachesTheParameterRecord) {
  struct Case {
    const char* name;
    std::function<void()> store;
    int flags;
  };
  const std::string_view key = kViewerKey;
  const std::string_view value = "Suppress Wallpaper";
  // The flags word in bytes 55 and 56 of the parameter record is 7 without the switch and 15 with
  // it. "text OFF" still gives 15 because any text counts as set, while "number 0" gives 7.
  const Case cases[] = {
      {"missing", [] {}, 7},
      {"text ON", [&] { registry::writeText(registry::Hive::kLocalMachine, key, value, "ON"); },
       15},
      {"text on", [&] { registry::writeText(registry::Hive::kLocalMachine, key, value, "on"); },
       15},
      {"text 1", [&] { registry::writeText(registry::Hive::kLocalMachine, key, value, "1"); }, 15},
      {"text OFF", [&] { registry::writeText(registry::Hive::kLocalMachine, key, value, "OFF"); },
       15},
      {"number 0", [&] { registry::writeNumber(registry::Hive::kLocalMachine, key, value, 0); }, 7},
      {"number 2", [&] { registry::writeNumber(registry::Hive::kLocalMachine, key, value, 2); },
       15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Deleting the value first keeps one case's stored value from reaching the next; the delete
    // after the loop leaves the registry without it.
    registry::deleteValue(registry::Hive::kLocalMachine, key, value);
    c.store();
    // The value is stored before the fixture is made, so it is in place before the control exists
    // and before the session starts.
    ControlFixture f;
    f.startRunning();
    std::vector<uint8_t> params;
    for (const auto& r : recordsSent(f.agent())) {
      if (r[0] == UP_SESSION_PARAMS) params = r;
    }
    ASSERT_EQ(params.size(), 67u);
    EXPECT_EQ(params[55] | (params[56] << 8), c.flags);
  }
  registry::deleteValue(registry::Hive::kLocalMachine, key, value);
}

// The setting reads back as stored before any session; at the start the scripted link counts
// exactly one terminate call.
TEST(RemoteControlStart, EndingTheAgentsSessionWithTheViewWhenAsked) {
  ControlFixture f;
  f.control.SetSetting(setting::kEndAgentSessionOnDisconnect, 1);
  int32_t stored = 0;
  f.control.GetSetting(setting::kEndAgentSessionOnDisconnect, &stored);
  EXPECT_EQ(stored, 1);
  f.startRunning();
  EXPECT_EQ(f.scope.link.terminates, 1);
}

// The keyboard filter is opened once the window has the session; the
// session's log says so once, whether the service is there or not.
TEST(RemoteControlStart, TheKeyboardFilterLineIsLoggedOncePerSession) {
  // Both sessions run on the same control, and the log is kept across them, so a count equal to
  // the session number means each session added exactly one line.
  ControlFixture f;
  for (int session = 1; session <= 2; ++session) {
    f.startRunning();
    ASSERT_TRUE(waitFor([&] { return f.control.screenWindow().session() != nullptr; }));
    size_t lines = 0;
    {
      // The link's lock is held because the session thread may log while the count is taken.
      std::lock_guard lock(f.scope.link.lock);
      lines = size_t(std::count(f.scope.link.logged.begin(), f.scope.link.logged.end(),
                                std::string(viewText(kTextKeyboardFilter))));
    }
    EXPECT_EQ(lines, size_t(session)) << "session " << session;
    f.control.StopSession();
    ASSERT_TRUE(waitFor([&] { return !f.control.sessionRunning(); }));
  }
}

// Without a session the width reads 0, and an unknown setting leaves the out value untouched.
// Pushed record 130 carries 1024 x 768 little-endian; the control reports 6 more on each side,
// 1030 x 774, and the wait ends once the height leaves its pre-size value of 6.
TEST(RemoteControlSettings, RemoteSizeOnlyWithASession) {
  ControlFixture f;
  int32_t width = -5;
  f.control.GetSetting(setting::kRemoteWidth, &width);
  EXPECT_EQ(width, 0);
  int32_t untouched = 77;
  f.control.GetSetting(999, &untouched);
  EXPECT_EQ(untouched, 77);
  f.startRunning();
  f.agent().push({130, 0x00, 0x04, 0x00, 0x03});  // 1024 x 768
  int32_t height = 0;
  ASSERT_TRUE(waitFor([&] {
    f.control.GetSetting(setting::kRemoteHeight, &height);
    return height != 6;
  }));
  f.control.GetSetting(setting::kRemoteWidth, &width);
  EXPECT_EQ(width, 1030);
  EXPECT_EQ(height, 774);
}

TEST(RemoteControlSettings, HotkeysOfIndexesZeroToFiveOnly) {
  ControlFixture f;
  const input::HotkeyTable before = f.control.hotkeys();
  // The value packs the index in bits 16 and up, the key in bits 8 to 15 and the modifiers in the
  // low byte; index 6 is refused and no entry changes.
  f.control.SetSetting(setting::kHotkey, (6 << 16) | ('Z' << 8) | 6);
  for (size_t i = 0; i < input::HotkeyTable::kEntries; ++i) {
    EXPECT_EQ(f.control.hotkeys().entry(i).key, before.entry(i).key);
    EXPECT_EQ(f.control.hotkeys().entry(i).enabled, before.entry(i).enabled);
  }
  // Index 3 with key 0x51 and modifiers 6 is stored and enabled.
  f.control.SetSetting(setting::kHotkey, (3 << 16) | (0x51 << 8) | 6);
  EXPECT_EQ(f.control.hotkeys().entry(3).key, 0x51);
  EXPECT_EQ(f.control.hotkeys().entry(3).modifiers, 6);
  EXPECT_TRUE(f.control.hotkeys().entry(3).enabled);
}

// Blank screen and lockout each send a refresh-all followed by a fresh parameter record; the
// wallpaper switch sends its own 2-byte record, and lock at end an UP_EOS_LOCK record. That makes
// six records, none for the unknown id 999, which still returns 0.
TEST(RemoteControlSettings, SessionSettingsReachTheAgentAtOnce) {
  ControlFixture f;
  f.startRunning();
  const size_t before = recordsSent(f.agent()).size();
  EXPECT_EQ(f.control.SetSetting(999, 1), 0);  // unknown: ignored
  f.control.SetSetting(setting::kBlankScreen, 1);
  f.control.SetSetting(setting::kInputLockout, 0x101);
  f.control.SetSetting(setting::kSuppressWallpaper, 1);
  f.control.SetSetting(setting::kLockAtSessionEnd, 1);
  ASSERT_TRUE(waitFor([&] {
    return sentCode(f.agent(), UP_EOS_LOCK) && recordsSent(f.agent()).size() >= before + 6;
  }));
  std::vector<std::vector<uint8_t>> after = recordsSent(f.agent());
  after.erase(after.begin(), after.begin() + long(before));
  std::vector<uint8_t> codes;
  for (const auto& r : after)
    codes.push_back(r[0]);
  EXPECT_EQ(codes, (std::vector<uint8_t>{UP_REFRESH_ALL, UP_SESSION_PARAMS, UP_REFRESH_ALL,
                                         UP_SESSION_PARAMS, UP_SUPPRESS_WALLPAPER, UP_EOS_LOCK}))
      << "the unknown setting sends nothing";
  // The second parameter record, sent for the lockout, already carries the blank screen set before
  // it; its flags are still 7 because the wallpaper switch was set after it went out.
  const std::vector<uint8_t>& params = after[3];
  EXPECT_EQ(params[66], 1) << "blank screen";
  EXPECT_EQ(params[65], 1) << "lockout, low byte";
  EXPECT_EQ(params[55] | (params[56] << 8), 7) << "the wallpaper came after";
  EXPECT_EQ(after[4], (std::vector<uint8_t>{UP_SUPPRESS_WALLPAPER, 1}));
  EXPECT_EQ(after[5], (std::vector<uint8_t>{UP_EOS_LOCK, 1}));
}

// The CRC-16 of the check value, from its table (polynomial 0x1021, not
// reflected), written here independently of the control.
uint16_t tableCrc(const uint8_t* bytes, size_t count) {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i << 8;
    for (int bit = 0; bit < 8; ++bit)
      c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
    table[i] = uint16_t(c);
  }
  uint16_t c = 0;
  for (size_t i = 0; i < count; ++i)
    c = uint16_t(table[c >> 8] ^ bytes[i] ^ uint16_t(c << 8));
  return c;
}

// Settings set before the start land in the first parameter record: colour depth at byte 63, JPEG
// quality at byte 64.
TEST(RemoteControlSettings, TheParameterRecordAtTheStartCarriesTheSettingsAndItsCheckValue) {
  ControlFixture f;
  f.control.SetSetting(setting::kColourDepth, 4);
  f.control.SetSetting(setting::kJpegQuality, 60);
  f.startRunning();
  std::vector<uint8_t> params;
  for (const auto& r : recordsSent(f.agent())) {
    if (r[0] == UP_SESSION_PARAMS) params = r;
  }
  ASSERT_EQ(params.size(), 67u);
  // The check value in bytes 61 and 62 covers bytes 0 to 60 and must equal both this independent
  // CRC and sessionParamsCheck.
  EXPECT_EQ(params[53] | (params[54] << 8), 32768) << "protocol type 3";
  EXPECT_EQ(params[60], 3);
  EXPECT_EQ(params[61] | (params[62] << 8), tableCrc(params.data(), 61));
  EXPECT_EQ(params[63], 4);
  EXPECT_EQ(params[64], 60);
  // The table's first entries, as the record's description gives them.
  const uint8_t oneThenZero[] = {0x01, 0x00, 0x00};
  EXPECT_EQ(tableCrc(oneThenZero, 3), 0x1021);
  EXPECT_EQ(sessionParamsCheck(std::span<const uint8_t>(params.data(), 61)),
            tableCrc(params.data(), 61));
}

// The scripted link reports OS type 4; the call is refused and, after 200 ms for any queued work,
// no Ctrl-Alt-Del record has gone out.
TEST(RemoteControlKeys, CtrlAltDelToOsType4Returns50AndSendsNothing) {
  ControlFixture f;
  f.scope.link.osType = 4;
  f.startRunning();
  EXPECT_EQ(f.control.SendCtlAltDel(), kResultNotForThisAgent);
  settle(200);
  EXPECT_FALSE(sentCode(f.agent(), UP_CTRL_ALT_DEL));
}

TEST(RemoteControlKeys, CtrlAltDelToOtherAgentsAndTheOtherSpecialKeys) {
  ControlFixture f;
  f.startRunning();
  EXPECT_EQ(f.control.SendCtlAltDel(), 0);
  EXPECT_EQ(f.control.SendAltTab(), 0);
  EXPECT_EQ(f.control.SendCtlEsc(), 0);
  ASSERT_TRUE(waitFor([&] { return recordsSent(f.agent()).size() >= 9; }));
  std::vector<std::vector<uint8_t>> special;
  for (const auto& r : recordsSent(f.agent())) {
    if (r[0] == UP_CTRL_ALT_DEL || r[0] == UP_KEY) special.push_back(r);
  }
  // Ctrl-Alt-Del is one record; Alt-Tab and Ctrl-Esc are four key records each: press modifier,
  // press key, release key, release modifier. Byte 1 is the key code, byte 2 is 0 on press and
  // 0x80 on release, and byte 3 is the scan code with 0x80 added on release, as 0x38 becomes 0xB8.
  const std::vector<std::vector<uint8_t>> expected = {
      {UP_CTRL_ALT_DEL},          {UP_KEY, 0x12, 0, 0x38},    {UP_KEY, 0x09, 0, 0x0F},
      {UP_KEY, 0x09, 0x80, 0x8F}, {UP_KEY, 0x12, 0x80, 0xB8}, {UP_KEY, 0x11, 0, 0x1D},
      {UP_KEY, 0x1B, 0, 0x01},    {UP_KEY, 0x1B, 0x80, 0x81}, {UP_KEY, 0x11, 0x80, 0x9D}};
  EXPECT_EQ(special, expected);
}

TEST(RemoteControlKeys, TheSpecialKeysSentWhileTheViewStartsGoOutInOrderOnceItRuns) {
  ControlFixture f;
  // The link holds the session thread in its set-up; the test waits on the link's condition until
  // that hold is reached before sending keys.
  f.scope.link.setHoldSetUp(true);
  f.control.SetClientAddress("127.0.0.2");
  ASSERT_EQ(f.control.StartSession(), 0);
  // The session thread is in its set-up: the keyboard types are not known
  // and the session loop has not begun.
  {
    std::unique_lock lock(f.scope.link.lock);
    ASSERT_TRUE(f.scope.link.changed.wait_for(lock, std::chrono::seconds(30),
                                              [&] { return f.scope.link.setUpsHeld == 1; }));
  }
  EXPECT_EQ(f.control.SendAltTab(), 0);
  EXPECT_EQ(f.control.SendCtlAltDel(), 0);
  EXPECT_EQ(f.control.SendCtlEsc(), 0);
  f.scope.link.setHoldSetUp(false);
  auto specialRecords = [&] {
    std::vector<std::vector<uint8_t>> special;
    for (const auto& r : recordsSent(f.agent())) {
      if (r[0] == UP_CTRL_ALT_DEL || r[0] == UP_KEY) special.push_back(r);
    }
    return special;
  };
  ASSERT_TRUE(waitFor([&] { return specialRecords().size() >= 9; }));
  const std::vector<std::vector<uint8_t>> special = specialRecords();
  // Keys sent before the session loop began go out in the order they were called, Alt-Tab first
  // and Ctrl-Alt-Del second.
  const std::vector<std::vector<uint8_t>> expected = {
      {UP_KEY, 0x12, 0, 0x38},    {UP_KEY, 0x09, 0, 0x0F},    {UP_KEY, 0x09, 0x80, 0x8F},
      {UP_KEY, 0x12, 0x80, 0xB8}, {UP_CTRL_ALT_DEL},          {UP_KEY, 0x11, 0, 0x1D},
      {UP_KEY, 0x1B, 0, 0x01},    {UP_KEY, 0x1B, 0x80, 0x81}, {UP_KEY, 0x11, 0x80, 0x9D}};
  EXPECT_EQ(special, expected);
}

TEST(RemoteControlKeys, CtrlAltMInTheWindowAsksForTheWholeScreen) {
  ControlFixture f;
  f.control.show();
  f.startRunning();
  ScreenWindow& window = f.control.screenWindow();
  // Sends a key event straight to the screen window, with the native code given by adding
  // input::kWindowSystemCodeOffset to the test's code.
  const auto send = [&](QEvent::Type type, int key, uint32_t code, Qt::KeyboardModifiers m) {
    QKeyEvent event(type, key, m, code + input::kWindowSystemCodeOffset, 0, 0);
    QApplication::sendEvent(&window, &event);
  };
  send(QEvent::KeyPress, Qt::Key_M, 50, Qt::ControlModifier | Qt::AltModifier);
  send(QEvent::KeyRelease, Qt::Key_M, 50, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_TRUE(waitFor([&] {
    for (const Event& e : f.recorder.events) {
      if (e == Event{'M', 1}) return true;
    }
    return false;
  }));
  // The hotkey is taken by the control: no key record for 'M' reaches the agent.
  for (const auto& r : recordsSent(f.agent())) {
    if (r[0] == UP_KEY) {
      EXPECT_NE(r[1], 'M');
    }
  }
}

TEST(RemoteControlRecording, RecordsWhatTheAgentSendsUntilStopped) {
  // The process id in the folder name keeps parallel test runs apart.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zel-control-rec-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ControlFixture f;
  // With no session a recording is refused at once.
  EXPECT_EQ(f.control.StartRecording((dir / "early.zelrec").c_str(), 0), kResultNoSession);
  f.startRunning();
  // A folder that is not there: the reason reaches the host.
  EXPECT_EQ(f.control.StartRecording((dir / "no" / "x.zelrec").c_str(), 0), kResultCannotRecord);
  ASSERT_TRUE(waitFor([&] { return f.recorder.recordingReasons.size() == 1; }));
  EXPECT_NE(f.recorder.recordingReasons[0].find("cannot be written"), std::string::npos);

  const std::filesystem::path file = dir / "session.zelrec";
  // The pushed 5-byte screen-size record (64 x 48) must appear in the file as an Orders record of
  // the same size; waiting until the transport has no pending data makes sure it was read before
  // the stop.
  ASSERT_EQ(f.control.StartRecording(file.c_str(), 0), 0);
  const std::vector<uint8_t> size = {CMD_SCREEN_SIZE, 64, 0, 48, 0};
  f.agent().push(size);
  ASSERT_TRUE(waitFor([&] { return f.agent().pending() == 0; }));
  f.control.StopSession();
  ASSERT_TRUE(waitFor([&] { return !f.control.sessionRunning(); }));
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  const recording::RecordingIndex index = recording::readRecording(bytes);
  // Ending the session closes the file properly, and adds no second recording reason.
  EXPECT_EQ(index.end, recording::ReadEnd::Closed);
  ASSERT_FALSE(index.records.empty());
  bool screenSize = false;
  for (const recording::RecordEntry& r : index.records) {
    if (r.kind == recording::RecordKind::Orders && r.size == size.size()) screenSize = true;
  }
  EXPECT_TRUE(screenSize);
  EXPECT_EQ(f.recorder.recordingReasons.size(), 1u);
  std::filesystem::remove_all(dir);
}

TEST(RemoteControlRecording, StopsWithAReasonBelowTheFreeSpaceLimit) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zel-control-full-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ControlFixture f;
  f.startRunning();
  // More free space asked for than any disk has: refused at the start.
  EXPECT_EQ(f.control.StartRecording((dir / "x.zelrec").c_str(), INT32_MAX), kResultCannotRecord);
  ASSERT_TRUE(waitFor([&] { return f.recorder.recordingReasons.size() == 1; }));
  EXPECT_NE(f.recorder.recordingReasons[0].find("MB are free"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.zelrec"));
  std::filesystem::remove_all(dir);
}

// Agent record 188 on its own ends the session from the agent side: SessionStarted then
// SessionEnded, the not-connected status and one closed handle.
TEST(RemoteControlLife, TheAgentEndingTheSessionEndsItHere) {
  ControlFixture f;
  f.startRunning();
  f.agent().push({188});
  ASSERT_TRUE(waitFor([&] { return !f.control.sessionRunning(); }));
  ASSERT_TRUE(waitFor([&] { return f.recorder.sessionEvents().size() == 2; }));
  EXPECT_EQ(f.recorder.sessionEvents(), (std::vector<Event>{{'S', 0}, {'E', 0}}));
  EXPECT_EQ(f.control.statusText().toStdString(), std::string(viewText(kTextNotConnected)));
  EXPECT_EQ(f.scope.link.handlesClosed, 1);
  ASSERT_FALSE(f.scope.link.logged.empty());
  // The last log line names the agent as the scripted link presents it, with flags 48.
  EXPECT_EQ(f.scope.link.logged.back(), "Quit remote controlling DEMO-DESKTOP.");
  EXPECT_EQ(f.scope.link.loggedFlags.back(), 48u);
}

// With receives held and a 1 ms stop wait, the stop gives up on the thread: the control reports no
// session at once, but the handle stays open and SessionEnded waits until the held receive is
// released.
TEST(RemoteControlLife, SessionEndedWaitsForTheSessionThreadToEnd) {
  ControlFixture f;
  f.startRunning();
  // The session thread is held in a receive; the stop gives up waiting for
  // it.
  f.scope.link.setHoldReceives(true);
  f.control.setStopWait(std::chrono::milliseconds(1));
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard guard(f.scope.link.lock);
    return f.scope.link.receivesHeld == 1;
  }));
  EXPECT_EQ(f.control.StopSession(), 0);
  EXPECT_FALSE(f.control.sessionRunning());
  settle();
  EXPECT_EQ(f.recorder.sessionEvents(), (std::vector<Event>{{'S', 0}}))
      << "no end while the thread still runs";
  EXPECT_EQ(f.scope.link.handlesClosed, 0);
  f.scope.link.setHoldReceives(false);
  ASSERT_TRUE(waitFor([&] { return f.recorder.sessionEvents().size() == 2; }));
  EXPECT_EQ(f.recorder.sessionEvents(), (std::vector<Event>{{'S', 0}, {'E', 0}}));
  EXPECT_EQ(f.scope.link.handlesClosed, 1) << "the handle is closed before the end is told";
}

// Agent record 202 with two zero bytes ends the session; the loop keeps the flags of the last
// matching log line, which must be 64.
TEST(RemoteControlLife, InactivityEndsTheSessionWithItsText) {
  ControlFixture f;
  f.startRunning();
  f.agent().push({202, 0, 0});
  ASSERT_TRUE(waitFor([&] { return !f.control.sessionRunning(); }));
  bool logged = false;
  for (size_t i = 0; i < f.scope.link.logged.size(); ++i) {
    if (f.scope.link.logged[i] == viewText(kTextInactivityEnd)) {
      logged = f.scope.link.loggedFlags[i] == 64;
    }
  }
  EXPECT_TRUE(logged);
}

// The link's connect blocks until cancelled, so the start runs on its own thread; the stop cancels
// it, the non-zero outcome reaches SessionStarted, no SessionEnded follows, and the one handle is
// closed.
TEST(RemoteControlLife, AStopDuringTheConnectCancelsIt) {
  ControlFixture f;
  f.scope.link.connectWaitsForCancel = true;
  f.control.SetClientAddress("127.0.0.2");
  int32_t outcome = 99;
  std::thread starter([&] { f.control.StartSessionWRet(&outcome); });
  ASSERT_TRUE(waitFor([&] { return f.scope.link.connects == 1; }));
  EXPECT_EQ(f.control.StopSession(), 0);
  starter.join();
  EXPECT_NE(outcome, 0);
  EXPECT_GE(f.scope.link.cancels, 1);
  ASSERT_TRUE(waitFor([&] { return !f.recorder.events.empty(); }));
  EXPECT_EQ(f.recorder.sessionEvents(), (std::vector<Event>{Event{'S', outcome}}));
  EXPECT_FALSE(f.control.sessionRunning());
  EXPECT_EQ(f.scope.link.handlesClosed, 1);
}

TEST(RemoteControlLife, RapidStartsAndStopsKeepTheirEventsInOrder) {
  ControlFixture f;
  f.control.SetClientAddress("127.0.0.2");
  // Every third cycle (i = 0, 3, …, 24, nine in all) waits 5 ms before the stop, so stops hit the
  // sessions at different points; each cycle must still give exactly one SessionStarted(0) then
  // SessionEnded, and 25 handles closed.
  constexpr int kCycles = 25;
  for (int i = 0; i < kCycles; ++i) {
    ASSERT_EQ(f.control.StartSession(), 0);
    if (i % 3 == 0) settle(5);
    f.control.StopSession();
  }
  ASSERT_TRUE(waitFor([&] { return f.recorder.sessionEvents().size() == 2 * kCycles; }));
  const std::vector<Event> events = f.recorder.sessionEvents();
  for (int i = 0; i < kCycles; ++i) {
    EXPECT_EQ(events[2 * i], (Event{'S', 0})) << i;
    EXPECT_EQ(events[2 * i + 1], (Event{'E', 0})) << i;
  }
  EXPECT_EQ(f.scope.link.handlesClosed.load(), kCycles);
}

// Settings are set from another thread every 200 µs while the agent's transport closes once
// drained; the session must still end with exactly one SessionStarted and one SessionEnded.
TEST(RemoteControlLife, ASessionThatEndsWhileSettingsAreSent) {
  ControlFixture f;
  f.startRunning();
  std::atomic<bool> done{false};
  std::thread setter([&] {
    for (int i = 0; !done; ++i) {
      // The id cycles through kJpegQuality and the three ids after it, with a growing value.
      f.control.SetSetting(setting::kJpegQuality + uint32_t(i % 4), i);
      f.control.SetSetting(setting::kSuppressWallpaper, i & 1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  settle(50);
  f.agent().closeWhenDrained();
  ASSERT_TRUE(waitFor([&] { return !f.control.sessionRunning(); }));
  settle(50);
  done = true;
  setter.join();
  settle(50);
  EXPECT_EQ(f.recorder.sessionEvents(), (std::vector<Event>{{'S', 0}, {'E', 0}}));
}

}  // namespace
}  // namespace zel::remoteview
