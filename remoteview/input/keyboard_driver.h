// The remote view's side of the keyboard filter service (zelkbd): the
// connection to its control endpoint, the hotkey loaded from hotkey entry
// 5, capture on and off with the capture identifier, and the capture
// thread, which waits on the keys-available event, the hotkey event, its
// stop event and the service's end, reads the captured records and asks
// for the hotkey state.
//
// The callbacks run on the capture thread; they must not call back into
// this object's capture calls from there. Records the filter queued before
// a hotkey toggle reach `keys` before `hotkey` reports the toggle. onLost is called once when the
// service goes away, and the thread ends.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kbdfilter/control_client.h"
#include "kbdfilter/event_fd.h"
#include "kbdfilter/keyboard_record.h"
#include "remoteview/input/hotkey_table.h"

namespace zel::remoteview::input {

class KeyboardDriver {
 public:
  struct Callbacks {
    std::function<void(std::vector<kbd::KeyboardRecord> records)> keys;
    std::function<void(bool passToViewer)> hotkey;
    std::function<void()> lost;
  };

  // Null when the service cannot be used: nobody serves `endpoint`, it
  // refused this user, or it has no keyboard to capture.
  static std::unique_ptr<KeyboardDriver> open(const std::string& endpoint, Callbacks callbacks);
  // Capture off, the thread stopped, the connection closed.
  ~KeyboardDriver();
  KeyboardDriver(const KeyboardDriver&) = delete;
  KeyboardDriver& operator=(const KeyboardDriver&) = delete;

  // The filter's hotkey: the entry's key, then Ctrl, Alt and Shift as it
  // needs them.
  bool loadHotkey(const HotkeyEntry& entry);
  // False when the service refused or has gone.
  bool captureOn();
  void captureOff();
  bool capturing() const { return capturing_; }

 private:
  KeyboardDriver(std::unique_ptr<kbd::ControlClient> client, Callbacks callbacks);
  void run();
  // False once the service has gone.
  bool readKeys();
  bool hotkeyState();

  std::unique_ptr<kbd::ControlClient> client_;
  Callbacks callbacks_;
  kbd::EventFd keysAvailable_;
  kbd::EventFd stop_;
  std::atomic<bool> capturing_{false};
  std::atomic<bool> watchHotkey_{false};
  std::array<uint8_t, 8> captureId_{};
  std::atomic<bool> passToViewer_{true};
  std::thread thread_;
};

}  // namespace zel::remoteview::input
