// The keyboard filter: captures the keyboards for the viewer below the
// window system, so that system combinations such as Alt+Tab or the Super
// key reach the remote machine, and detects the hotkey chord that hands the
// keyboard back to the console.
//
// Callers are the handles of the control endpoint (a number each). While
// capture is on, only the handle that switched it on (the capture owner)
// may use the endpoint; the others get invalid parameter and change
// nothing. When the owner goes the capture ends; when the last handle goes
// everything is reset (final close). The keyboards are intercepted only
// while capture is on, so none stays taken with nobody reading it.
//
// Thread-safe: the control calls and the keyboards' read completions may
// come from different threads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <vector>

#include "kbdfilter/keyboard_class.h"
#include "kbdfilter/record_queue.h"

namespace zel::kbd {

struct ControlResult {
  uint32_t status = kStatusSuccess;
  std::vector<uint8_t> output;
};

class FilterDriver {
 public:
  using Caller = uint64_t;

  // `hotkeyEvent` is set when the hotkey is hit and cleared by the hotkey
  // state code; both outlive the driver.
  FilterDriver(KeyboardClass& keyboards, EventObject& hotkeyEvent);
  ~FilterDriver();
  FilterDriver(const FilterDriver&) = delete;
  FilterDriver& operator=(const FilterDriver&) = delete;

  // A handle opens the control endpoint: attaches the keyboards when none
  // is attached yet. Returns how many are attached.
  size_t open(Caller caller);
  // A handle closes (or its process died): the capture it owns ends; the
  // last handle's close resets everything.
  void close(Caller caller);

  // A device-control request. `event` is the caller's event referenced for
  // capture on (null when none came with the request).
  ControlResult control(Caller caller, uint32_t code, std::span<const uint8_t> input,
                        size_t outputLength, std::unique_ptr<EventObject> event = nullptr);
  // A read: as many queued records as `length` holds, 12 bytes each. A
  // caller that is not the capture owner gets invalid parameter.
  ControlResult read(Caller caller, size_t length);

  // The keyboards' read completion: queues what the viewer gets and leaves
  // in `records` what the console gets (hidden records zeroed; all of them
  // when the hotkey was hit).
  void completeRead(std::vector<KeyboardRecord>& records);

  bool captureEnabled() const;
  bool passToViewer() const;
  size_t queued() const;

 private:
  struct HotkeyKey {
    uint16_t makeCode = 0;
    bool up = true;
    bool pressedAtHit = false;
  };

  bool refused(Caller caller) const;
  ControlResult captureOn(Caller caller, std::span<const uint8_t> input, size_t outputLength,
                          std::unique_ptr<EventObject> event);
  ControlResult captureOff(std::span<const uint8_t> input);
  ControlResult setHotkey(std::span<const uint8_t> input);
  ControlResult hotkeyState(std::span<const uint8_t> input, size_t outputLength);
  void stopCapture();
  bool hotkeyHit(const KeyboardRecord& record);
  void signalViewer();

  KeyboardClass& keyboards_;
  EventObject& hotkeyEvent_;

  mutable std::mutex lock_;
  std::set<Caller> handles_;
  bool attached_ = false;
  bool captureEnabled_ = false;
  bool passToViewer_ = true;
  uint64_t captureId_ = 0;
  uint64_t lastCaptureId_ = 0;
  Caller owner_ = 0;
  std::unique_ptr<EventObject> viewerEvent_;
  RecordQueue queue_;
  std::vector<HotkeyKey> hotkey_;
  // Keys held down when the capture began: their releases go to the
  // console too, which saw them pressed (make code and prefix flags).
  std::vector<KeyboardRecord> consoleHeld_;
};

}  // namespace zel::kbd
