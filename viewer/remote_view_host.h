// The frame's client area, where the remote view control lives while remote
// control runs. The host owns the remote view lock, which the worker that
// configures and starts the view and every other call into the view that can
// overlap with it (stop, special keys) hold.
//
// The remote view control ("Zelscreen.RemoteControl.1", interface
// IRemoteControl) is hosted here once its library exists; until then the
// host stays empty and every call into the view is skipped, exactly as for a
// control that cannot be created.
#pragma once

#include <QWidget>
#include <cstdint>
#include <mutex>
#include <string>

#include "viewer/container_settings.h"

namespace zel::viewer {

inline constexpr const char* kRemoteViewProgId = "Zelscreen.RemoteControl.1";

class RemoteViewHost final : public QWidget {
  Q_OBJECT

 public:
  explicit RemoteViewHost(QWidget* parent = nullptr);

  // Whether the control window exists (settings are sent only then).
  bool viewExists() const { return false; }
  // Whether the view's session runs.
  bool sessionRunning() const { return false; }

  // Creates the control when needed, gives it the address, and starts it with
  // the settings and hotkeys; false when there is no control to start.
  bool start(const std::string& address, const ViewerSettings& settings,
             const HotkeyTable& hotkeys);
  void stop();
  void sendSetting(uint32_t setting, uint32_t value);
  // The three special keys (Ctrl-Alt-Delete, Alt-Tab, Ctrl-Esc) and the
  // screen drag, by command id.
  void sendCommand(int commandId);

 private:
  std::mutex viewLock_;
};

}  // namespace zel::viewer
