// The keyboards below the driver. A keyboard class attaches the driver on
// top of up to four keyboards (and of keyboards plugged in later, while
// fewer are attached). While it intercepts, every batch of records a
// keyboard returns goes through the driver's read completion, and what the
// completion leaves (records whose make code is not 0) goes on to the
// console; while it does not, the keyboards reach the console directly.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "kbdfilter/keyboard_record.h"

namespace zel::kbd {

class KeyboardClass {
 public:
  using ReadCompletion = std::function<void(std::vector<KeyboardRecord>& records)>;

  virtual ~KeyboardClass() = default;
  // Attaches up to four keyboards; `completion` is called for each batch
  // read while intercepting. Returns how many keyboards are attached.
  virtual size_t attach(ReadCompletion completion) = 0;
  virtual size_t attached() const = 0;
  // Takes the keyboards from the console (true) or gives them back.
  virtual void intercept(bool on) = 0;
  // The keys held down now (make code and prefix flags), whose releases
  // the console still waits for.
  virtual std::vector<KeyboardRecord> keysDown() const { return {}; }

  // Descriptors the service's loop waits on for the class (its devices,
  // the watch for new ones), and the call when one is ready.
  virtual std::vector<int> descriptors() const { return {}; }
  virtual void descriptorReady(int /*fd*/) {}
};

// A notification object shared with user mode: set wakes whoever waits on it.
class EventObject {
 public:
  virtual ~EventObject() = default;
  virtual void set() = 0;
  virtual void clear() = 0;
};

}  // namespace zel::kbd
