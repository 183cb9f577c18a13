// Keyboard capture through the keyboard filter service: opened with the
// first session, it takes the keyboard below the window system while the
// view has the focus (so that Alt+Tab, the Super key and the like reach the
// agent), hands the captured keys to the session's keyboard forwarder, and
// gives the keyboard back when its hotkey is pressed. When it cannot be
// opened, or goes away, the window grabs the keyboard instead.
#include <QMetaObject>

#include "kbdfilter/packet_socket.h"
#include "remoteview/control/remote_control.h"
#include "remoteview/input/scan_code_keys.h"

namespace zel::remoteview {

void RemoteControl::openKeyboardDriver() {
  // The session's log says "Initializing keyboard filter." once, at its
  // set-up (control_session.cpp).
  if (driver_) return;
  // The capture thread's news are handled on the user-interface thread;
  // what is still queued when the control goes is dropped with it.
  input::KeyboardDriver::Callbacks callbacks;
  callbacks.keys = [this](std::vector<kbd::KeyboardRecord> records) {
    QMetaObject::invokeMethod(
        this, [this, records = std::move(records)] { driverKeys(records); }, Qt::QueuedConnection);
  };
  callbacks.hotkey = [this](bool pass) {
    QMetaObject::invokeMethod(
        this, [this, pass] { driverHotkey(pass); }, Qt::QueuedConnection);
  };
  callbacks.lost = [this] {
    QMetaObject::invokeMethod(
        this, [this] { driverLost(); }, Qt::QueuedConnection);
  };
  driver_ = input::KeyboardDriver::open(kbd::controlEndpointPath(), std::move(callbacks));
  if (driver_) driver_->loadHotkey(hotkeys_.entry(input::HotkeyTable::kCaptureEntry));
}

bool RemoteControl::driverCapture(bool on) {
  if (!driver_) return false;
  ControlSession* session = currentSession();
  if (!on) {
    driver_->captureOff();
    if (session != nullptr) session->keys().setDriverCapture(false);
    return true;
  }
  if (!driver_->captureOn()) return false;
  if (session != nullptr) session->keys().setDriverCapture(true);
  return true;
}

void RemoteControl::driverKeys(const std::vector<kbd::KeyboardRecord>& records) {
  ControlSession* session = currentSession();
  if (session == nullptr || !driver_ || !driver_->capturing()) return;
  input::KeyboardForwarder& keys = session->keys();
  for (const kbd::KeyboardRecord& r : records) {
    const bool numLock = keys.localState().toggled(input::LockKey::NumLock);
    const std::optional<input::ScanCodeKey> key = input::keyOfScanCode(
        r.makeCode, (r.flags & kbd::kKeyE0) != 0, (r.flags & kbd::kKeyE1) != 0, numLock);
    if (key) keys.capturedKey(r.release(), key->virtualKey, key->scanCode, key->prefixScan);
  }
}

void RemoteControl::driverHotkey(bool passToViewer) {
  if (passToViewer) return;
  // The filter's hotkey gave the keyboard back: the capture ends as if
  // toggled off (the filter has sent the agent the chord's releases).
  captureOn_ = false;
  updateCapture();
}

void RemoteControl::driverLost() {
  // The service went away: the window grabs the keyboard from now on.
  if (ControlSession* session = currentSession()) session->keys().setDriverCapture(false);
  filter_->setCaptureWanted(false);
  driver_.reset();
  updateCapture();
}

}  // namespace zel::remoteview
