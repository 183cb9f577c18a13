// Input of the screen window for the agent: an event filter on the window
// that turns its key, mouse and focus events into the forwarders' messages.
// Keys are taken from the window (and from the menus' shortcuts, so that
// Alt+letter and the like reach the agent); mouse events are passed on to the
// window too, which scrolls and drags the picture itself. A click that gives
// the window the focus is not forwarded, nor are the window system's pointer
// moves the viewer made itself. While the window has the focus and capture is
// wanted, the keyboard is taken from the desktop (by the keyboard filter, or
// the window's own grab: see window_keyboard_grab.h) so that the system's key
// combinations reach the agent instead of the local desktop.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "remoteview/input/window_keyboard_grab.h"

namespace zel::remoteview::input {

class KeyboardForwarder;
class LocalKeyboard;
class MouseForwarder;
class SyntheticInput;

class InputFilter final : public QObject {
 public:
  // `window` must outlive the filter or delete it with itself;
  // `clientArea` tells where the picture is in the window. `windowGrab`
  // takes the keyboard when nothing captures below the window system (null:
  // the window system's own).
  InputFilter(QWidget& window, std::function<QRect()> clientArea, SyntheticInput& synthetic,
              LocalKeyboard& keyboard, std::unique_ptr<WindowKeyboardGrab> windowGrab = nullptr);
  ~InputFilter() override;

  // The session's forwarders (null: no session, nothing is forwarded).
  void attach(KeyboardForwarder* keys, MouseForwarder* mouse);

  // In drag mode the left button and moves drag the picture instead.
  void setDragMode(bool on) { dragMode_ = on; }
  bool dragMode() const { return dragMode_; }
  // Whether the keyboard is taken while the window has the focus. Wanted
  // again while the desktop keeps it (a compositor refused or took it
  // back), it is asked for anew.
  void setCaptureWanted(bool wanted);
  // Whether the keys are captured now.
  bool captured() const { return captured_; }
  // Told when the keys' capture starts or ends.
  std::function<void(bool captured)> onCaptureChanged;
  // Lines for the session's log.
  std::function<void(const std::string& text)> onNotice;
  // Captures the keyboard below the window system instead (the keyboard
  // filter) when set and it returns true for on; told of the end too.
  std::function<bool(bool on)> captureBelow;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool keyEvent(QEvent* event);
  void mouseEvent(QEvent* event);
  void updateGrab();
  void setCaptured(bool captured);

  QPointer<QWidget> window_;
  std::function<QRect()> clientArea_;
  SyntheticInput& synthetic_;
  LocalKeyboard& keyboard_;
  KeyboardForwarder* keys_ = nullptr;
  MouseForwarder* mouse_ = nullptr;
  bool dragMode_ = false;
  bool captureWanted_ = false;
  bool grabbed_ = false;   // the keyboard asked for
  bool captured_ = false;  // and had
  std::unique_ptr<WindowKeyboardGrab> windowGrab_;
  // The click that gave the window the focus: its press and release stay local.
  bool swallowNextPress_ = false;
  Qt::MouseButton swallowedButton_ = Qt::NoButton;
};

}  // namespace zel::remoteview::input
