// The remote view control: the IRemoteControl object, its window (the screen
// window filling it, with the input filter on it), its settings and its
// session life cycle.
//
// States: no session → connecting (StartSession makes a handle and runs the
// connect sequence on the calling thread) → running (a ControlSession with
// its thread) → stopping (the stop routine, on the user-interface thread)
// → no session. A stop while connecting cancels the connect. Every session
// gets a generation number; what a session's thread posts is dropped once
// the control has left that session, so that a late message of an old
// session never acts on a newer one.
//
// SessionStarted is fired for every start that got past the address check,
// with the connect result; SessionEnded once for every session that started,
// after it, when the session's thread has ended and its handle is closed. A
// session whose thread cannot be made has started and ended at once.
#pragma once

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/components/event_sinks.h"
#include "remoteview/control/clipboard_binding.h"
#include "remoteview/control/control_session.h"
#include "remoteview/control/iremotecontrol.h"
#include "remoteview/control/link_calls.h"
#include "remoteview/input/hotkey_table.h"
#include "remoteview/input/input_filter.h"
#include "remoteview/input/keyboard_driver.h"
#include "remoteview/input/local_keyboard.h"
#include "remoteview/input/synthetic_input.h"

namespace zel::remoteview {

class ScreenWindow;

class RemoteControl final : public QWidget, public IRemoteControl, private SessionOwner {
 public:
  explicit RemoteControl(const LinkCalls& calls = LinkCalls(),
                         std::unique_ptr<input::LocalKeyboard> keyboard = nullptr);
  ~RemoteControl() override;

  QWidget* widget() override { return this; }
  int32_t StartSession() override;
  int32_t StopSession() override;
  int32_t SetSetting(uint32_t dwSetting, int32_t iValue) override;
  int32_t GetClientInfo(uint32_t dwType, int32_t* pdwInfo) override;
  int32_t SetClientAddress(const char* bstrAddr) override;
  int32_t GetSetting(uint32_t dwSetting, int32_t* pdwValue) override;
  int32_t DragScreen() override;
  int32_t StartSessionWRet(int32_t* lRet) override;
  int32_t SendCtlAltDel() override;
  int32_t SendAltTab() override;
  int32_t SendCtlEsc() override;
  uint32_t Advise(IRemoteControlEvents* sink) override;
  void Unadvise(uint32_t cookie) override;
  int32_t ToggleKeyboardCapture() override;
  int32_t StartRecording(const char* bstrFile, int32_t nMinFreeMegabytes) override;
  int32_t StopRecording() override;

  // How long a stop waits for the session thread before the control goes
  // on without it (its end is reported when it comes).
  static constexpr std::chrono::milliseconds kStopWait{20000};
  void setStopWait(std::chrono::milliseconds wait) { stopWait_ = wait; }

  // For tests and the host's own use.
  ScreenWindow& screenWindow() { return *window_; }
  input::InputFilter& inputFilter() { return *filter_; }
  const QString& statusText() const { return status_; }
  const input::HotkeyTable& hotkeys() const { return hotkeys_; }
  bool sessionRunning() const;
  // The running session (user-interface thread), or null.
  ControlSession* currentSession() const;

 private:
  // The values of SetSetting, kept for the next session.
  struct StoredSettings {
    bool suppressWallpaper = false;
    bool force16 = false;
    bool showStatus = true;
    bool autoscroll = true;
    bool biosKeyboardStuffing = false;
    int32_t endAgentSession = 0;
    uint8_t jpegQuality = 0;
    uint8_t colourDepth = 255;
    uint8_t blankScreen = 0;
    uint8_t lockout = 0;
    bool syncClipboards = false;
    uint8_t lockAtEnd = 0;
    int32_t viewScale = 8;
  };

  int32_t start(int32_t* outcome);
  void beginSession(ClientHandle handle);
  // On the user-interface thread: now when called there, else queued.
  void onUiThread(std::function<void()> work);
  void sessionMessage(uint64_t generation, uint32_t message, intptr_t wParam) override;
  void sessionWork(uint64_t generation, std::function<void()> work) override;
  void sessionThreadEnded(uint64_t generation) override;
  // Closes the sessions left by a stop whose thread has ended since.
  void reapRetired();
  bool isCurrent(uint64_t generation) const;

  void attach(uint64_t generation);
  void applySetUp(const SessionSetup& setup);
  void controlMessage(uint32_t message, intptr_t wParam);
  void stopRoutine();
  void applySetting(uint32_t id, int32_t value, uint64_t generation);
  void refreshAll(intptr_t wParam);
  void resendParams(ControlSession& session);
  void toggleCapture();
  void updateCapture();
  // The keyboard filter service (driver_capture.cpp): opened once a session
  // is attached; without it the window grabs the keyboard.
  void openKeyboardDriver();
  bool driverCapture(bool on);
  void driverKeys(const std::vector<kbd::KeyboardRecord>& records);
  void driverHotkey(bool passToViewer);
  void driverLost();
  void setStatus(uint32_t textNumber);
  void showNotice(uint32_t textNumber);
  template <typename Event>
  void fire(Event event);
  void clipboardStart();
  static int32_t clipboardSend(int32_t type, uint8_t* buffer, int32_t length, void* context);

  const LinkCalls calls_;
  ScreenWindow* window_;
  input::SyntheticInput synthetic_;
  std::unique_ptr<input::LocalKeyboard> keyboard_;
  std::unique_ptr<input::InputFilter> filter_;
  input::HotkeyTable hotkeys_;
  // User-interface thread; null while the keyboard filter is not open.
  std::unique_ptr<input::KeyboardDriver> driver_;
  ClipboardBinding clipboard_;
  uint32_t abortEvent_ = 0;

  // Serialises starts.
  std::mutex startLock_;
  // Guards what both the starting thread and the user-interface thread use.
  mutable std::mutex lock_;
  std::string address_;
  StoredSettings settings_;
  std::unique_ptr<ControlSession> session_;
  uint64_t currentGeneration_ = 0;  // 0: no session
  uint64_t lastGeneration_ = 0;
  bool connecting_ = false;
  bool cancelConnect_ = false;
  ClientHandle connectingHandle_ = nullptr;
  // Sessions whose thread did not end within the stop wait; closed when it
  // ends, at the latest when the control goes (user-interface thread).
  std::vector<std::unique_ptr<ControlSession>> retired_;
  std::chrono::milliseconds stopWait_ = kStopWait;

  // User-interface thread only.
  bool hotkeysEnabled_ = true;
  bool captureOn_ = true;
  QString status_;
  std::string agentName_;
  bool destroying_ = false;
  components::EventSinks<IRemoteControlEvents> sinks_;
};

}  // namespace zel::remoteview
