// How the screen window takes the keyboard from the desktop while it has the
// focus and no keyboard filter service captures below the window system: an
// X11 keyboard grab (and Qt's own on the other platforms), or on Wayland the
// compositor's shortcuts inhibitor. Whether the keys are captured is told
// through onCaptured: at once for a grab, when the compositor says so for
// the inhibitor (which it may refuse, or the user may revoke later).
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

namespace zel::remoteview::input {

class WindowKeyboardGrab {
 public:
  virtual ~WindowKeyboardGrab() = default;
  // Asks for the keyboard; asked again while the desktop keeps it (refused
  // or revoked), asks anew.
  virtual void take() = 0;
  virtual void giveBack() = 0;

  std::function<void(bool captured)> onCaptured;
  // A line for the session's log.
  std::function<void(const std::string& text)> onNotice;
};

std::unique_ptr<WindowKeyboardGrab> makeWindowKeyboardGrab(QWidget& window);

// The Wayland form, where the compositor offers its shortcuts inhibitor;
// null otherwise (and in builds without the Wayland glue).
std::unique_ptr<WindowKeyboardGrab> makeWaylandShortcutsInhibit(QWidget& window);

}  // namespace zel::remoteview::input
