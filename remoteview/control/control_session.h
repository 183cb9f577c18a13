// One session of the control, from a successful connect to its end: the
// connected handle, the transport (through the recording tap), the
// ViewSession with the control's hooks,
// the keyboard and mouse forwarders, and the session thread.
//
// The session thread sets the session up (the agent's name in the title,
// the registry values, the keyboard types), runs the session loop, and
// cleans up (a release of Alt on the agent). Everything it has to say to the
// control goes through the owner, which runs it on the user-interface thread
// unless the session has been left by then; so does everything the session
// loop posts for the control window (end, clipboard, inactivity).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "remoteview/control/link_calls.h"
#include "remoteview/input/input_port.h"
#include "remoteview/input/keyboard_forwarder.h"
#include "remoteview/input/mouse_forwarder.h"
#include "remoteview/recording/recording_tap.h"
#include "remoteview/session/session_hooks.h"
#include "remoteview/session/view_host.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview {

class ClipboardBinding;
namespace input {
class LocalKeyboard;
class SyntheticInput;
}  // namespace input

// The control's side of a session.
class SessionOwner {
 public:
  // Runs on the user-interface thread, unless the session `generation` is
  // not the control's current one by then. Any thread.
  virtual void sessionMessage(uint64_t generation, uint32_t message, intptr_t wParam) = 0;
  virtual void sessionWork(uint64_t generation, std::function<void()> work) = 0;
  // The session thread has done its last work and ends now (called on it,
  // whether or not the session is the control's current one).
  virtual void sessionThreadEnded(uint64_t generation) = 0;

 protected:
  ~SessionOwner() = default;
};

// What the session thread found out while setting up.
struct SessionSetup {
  std::string agentName;
  bool hotkeysEnabled = true;
  bool biosKeyboardStuffing = false;
  // The keyboard types (both 1 outside the Japanese code page), and whether
  // order 180 may change the agent's.
  int32_t localKeyboardType = 1;
  int32_t agentKeyboardType = 1;
  bool agentTypeFromOrders = false;
};

class ControlSession final : public SessionHooks, public input::InputPort {
 public:
  struct Parts {
    const LinkCalls& calls;
    ViewHost& window;
    input::SyntheticInput& synthetic;
    input::LocalKeyboard& keyboard;
    const input::HotkeyTable& hotkeys;
    ClipboardBinding& clipboard;
    SessionOwner& owner;
  };

  // `handle` is connected; the session closes it when it is destroyed.
  ControlSession(const Parts& parts, ClientHandle handle, uint64_t generation);
  // The thread must have ended (waitEnded) or never started.
  ~ControlSession() override;
  ControlSession(const ControlSession&) = delete;
  ControlSession& operator=(const ControlSession&) = delete;

  // Makes the session thread, which waits for go() before it runs; throws
  // std::system_error when it cannot be made.
  void start(std::function<void(const SessionSetup&)> onSetUp);
  void go();
  // Sets the stop flag (any thread).
  void requestStop() { view_.requestStop(); }
  // True once the thread has ended, waiting at most `timeout`; the thread
  // is joined then.
  bool waitEnded(std::chrono::milliseconds timeout);

  uint64_t generation() const { return generation_; }
  ClientHandle handle() const { return handle_; }
  int32_t osType() const { return osType_; }
  int32_t version() const { return version_; }
  ViewSession& view() { return view_; }
  input::KeyboardForwarder& keys() { return keys_; }
  input::MouseForwarder& mouse() { return mouse_; }
  // Records the session while a recording runs (any thread).
  recording::RecordingTap& recorder() { return recorder_; }

  // SessionHooks.
  bool clipboardAvailable() const override;
  void clipboardData(ViewSession&, std::span<const uint8_t> order) override;
  input::KeyboardForwarder* keyboard() override { return &keys_; }

  // input::InputPort.
  void postCommand(uint32_t message) override;
  void runOnUiThread(std::function<void()> work) override;

 private:
  // Passes the window's calls on, notes the pointer moves it makes as the
  // viewer's own input, and sends the messages for the control window to the
  // owner with the session's generation.
  class Host final : public ViewHost {
   public:
    Host(ControlSession& session, ViewHost& window) : session_(session), window_(window) {}
    void post(WindowMessage message, intptr_t wParam, intptr_t lParam) override;
    void windowDrawn(const gdi::Rect& rect) override { window_.windowDrawn(rect); }
    void cursorChanged(std::shared_ptr<const CursorShape> shape) override {
      window_.cursorChanged(std::move(shape));
    }
    void movePointer(gdi::Point screenPoint) override;
    void showStatus(const std::string& text) override { window_.showStatus(text); }
    void restoreMaximized() override { window_.restoreMaximized(); }

   private:
    ControlSession& session_;
    ViewHost& window_;
  };

  void run(const std::function<void(const SessionSetup&)>& onSetUp);
  SessionSetup setUp();
  void cleanUp();

  const LinkCalls& calls_;
  input::SyntheticInput& synthetic_;
  input::LocalKeyboard& localKeyboard_;
  ClipboardBinding& clipboard_;
  SessionOwner& owner_;
  const ClientHandle handle_;
  const uint64_t generation_;
  const int32_t osType_;
  const int32_t version_;

  std::unique_ptr<ViewTransport> transport_;
  recording::RecordingTap recorder_;
  Host host_;
  ViewSession view_;
  input::KeyboardForwarder keys_;
  input::MouseForwarder mouse_;

  std::mutex stateLock_;
  std::condition_variable stateChanged_;
  bool go_ = false;
  bool ended_ = false;
  std::thread thread_;
};

}  // namespace zel::remoteview
