// The frame's client area, where the remote view control lives while remote
// control runs. The control ("Zelscreen.RemoteControl.1", interface
// IRemoteControl) is created on the first start and stays until the frame
// goes; its events reach the frame as posted messages.
//
// A start gives the control the address, then a worker thread sends it the
// settings (101, 100, 108, 113, 114, 111, 112, 115, 116), the seven hotkeys
// (107) and calls StartSession, which connects on that thread. A stop
// cancels a start still connecting. The frame's thread never waits for the
// worker: a start asked for while one runs is taken up when it ends, and a
// stop that came meanwhile is repeated then, so that no session outlives it.
// The special keys pressed while the worker holds the view are kept and
// sent under the view's lock once it has started; a stop forgets them.
#pragma once

#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/components/component_factory.h"
#include "remoteview/control/iremotecontrol.h"
#include "viewer/connection_state.h"
#include "viewer/container_settings.h"

class QResizeEvent;

namespace zel::viewer {

class ConnectionNotice;

inline constexpr const char* kRemoteViewProgId = "Zelscreen.RemoteControl.1";

class RemoteViewHost final : public QWidget {
  Q_OBJECT

 public:
  // Posts (message, wParam, lParam) to the frame; called on the frame's thread.
  using Poster = std::function<void(int message, uintptr_t wParam, intptr_t lParam)>;

  explicit RemoteViewHost(Poster poster, QWidget* parent = nullptr);
  ~RemoteViewHost() override;

  // Whether the control window exists (settings are sent only then).
  bool viewExists() const { return static_cast<bool>(control_); }
  // Whether the view's session runs (from its started to its ended event).
  bool sessionRunning() const { return running_; }
  // Whether the view runs or is being started.
  bool active() const { return running_ || workerRunning_ || queuedStart_.has_value(); }
  // The notice shown over the view's place while no remote screen is shown.
  ConnectionNotice* notice() const { return notice_; }
  void showNotice(const ConnectionView& view);
  remoteview::IRemoteControl* control() const { return control_.get(); }

  // Creates the control when needed, gives it the address, and starts it with
  // the settings and hotkeys; false when there is no control to start.
  bool start(const std::string& address, const ViewerSettings& settings,
             const HotkeyTable& hotkeys);
  void stop();
  // Sent only while the control exists; otherwise the stored value goes out
  // at the next start.
  void sendSetting(uint32_t setting, uint32_t value);
  // The three special keys (Ctrl-Alt-Delete, Alt-Tab, Ctrl-Esc), the
  // screen drag and the keyboard capture's toggle, by command id.
  void sendCommand(int commandId);
  // The reason of the oldest recording the control stopped (or could not
  // start) that the frame has not taken yet.
  std::string takeRecordingReason() {
    if (recordingReasons_.empty()) return {};
    std::string reason = std::move(recordingReasons_.front());
    recordingReasons_.erase(recordingReasons_.begin());
    return reason;
  }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeNotice();
  class Sink;
  struct StartRequest {
    ViewerSettings settings;
    HotkeyTable hotkeys;
    uint32_t viewScale = 8;
  };

  bool createControl();
  void launchWorker(StartRequest request);
  void workerDone();
  // Sends one special key or the screen drag; the caller holds the lock.
  void deliver(int commandId);
  // Deletes the control before the host goes (its widget is a child here).
  void releaseControl();

  Poster poster_;
  std::unique_ptr<Sink> sink_;
  ConnectionNotice* notice_ = nullptr;
  components::ComponentPtr<remoteview::IRemoteControl> control_;
  uint32_t sinkCookie_ = 0;
  bool running_ = false;

  // The remote view lock: held by the worker while it configures and starts
  // the view, and by every other call into the view that could overlap it.
  std::mutex viewLock_;
  std::thread worker_;
  bool workerRunning_ = false;
  std::atomic<bool> workerFinished_{true};
  bool stopAfterWorker_ = false;
  std::optional<StartRequest> queuedStart_;
  // Special keys pressed while the view was starting, oldest first.
  std::vector<int> pendingKeys_;
  // Reasons of recordings the control stopped, oldest first (frame thread).
  std::vector<std::string> recordingReasons_;
};

}  // namespace zel::viewer
