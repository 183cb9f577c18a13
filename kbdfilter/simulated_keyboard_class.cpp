/*
 * Plays keyboard reads for tests. type() runs one read through the stored completion while
 * intercepting, then appends the records still carrying a make code to the console list. It also
 * keeps the held-key list that keysDown returns. intercept() wakes waitIntercepting through the
 * condition variable.
 */
#include "kbdfilter/simulated_keyboard_class.h"

#include "kbdfilter/control_codes.h"

namespace zel::kbd {

size_t SimulatedKeyboardClass::attach(ReadCompletion completion) {
  std::lock_guard guard(lock_);
  completion_ = std::move(completion);
  attached_ = true;
  return attached();
}

size_t SimulatedKeyboardClass::attached() const {
  // A class made with more keyboards than kMaxKeyboards reports that maximum.
  return keyboards_ < kMaxKeyboards ? keyboards_ : kMaxKeyboards;
}

void SimulatedKeyboardClass::intercept(bool on) {
  {
    std::lock_guard guard(lock_);
    // Interception takes effect only after attach; before it, intercept(true) leaves it off.
    intercepting_ = on && attached_;
  }
  changed_.notify_all();
}

bool SimulatedKeyboardClass::waitIntercepting(bool on, std::chrono::milliseconds timeout) const {
  std::unique_lock guard(lock_);
  return changed_.wait_for(guard, timeout, [&] { return intercepting_ == on; });
}

void SimulatedKeyboardClass::type(const std::vector<KeyboardRecord>& typed) {
  std::vector<KeyboardRecord> records = typed;
  ReadCompletion completion;
  {
    std::lock_guard guard(lock_);
    // The completion is copied under the lock, so a concurrent attach cannot change it during the
    // call.
    if (intercepting_) completion = completion_;
    for (const KeyboardRecord& r : typed) {
      KeyboardRecord key = r;
      // Held entries drop the release bit, so a press and its release compare equal and a repeated
      // press stays listed once; unit and the other fields are kept.
      key.flags &= kKeyE0 | kKeyE1;
      std::erase(held_, key);
      if (!r.release()) held_.push_back(key);
    }
  }
  // The completion runs without the class's lock, as a keyboard's read
  // completes while the driver's control calls go on.
  if (completion) completion(records);
  // Records the completion zeroed are kept from the console; when not intercepting, every typed
  // record with a make code reaches it.
  std::lock_guard guard(lock_);
  for (const KeyboardRecord& r : records) {
    if (r.makeCode != 0) console_.push_back(r);
  }
}

void SimulatedKeyboardClass::key(uint16_t makeCode, uint16_t flags, uint16_t unit) {
  KeyboardRecord record;
  record.unit = unit;
  record.makeCode = makeCode;
  record.flags = flags;
  type({record});
}

std::vector<KeyboardRecord> SimulatedKeyboardClass::keysDown() const {
  std::lock_guard guard(lock_);
  return held_;
}

bool SimulatedKeyboardClass::intercepting() const {
  std::lock_guard guard(lock_);
  return intercepting_;
}

std::vector<KeyboardRecord> SimulatedKeyboardClass::console() const {
  std::lock_guard guard(lock_);
  return console_;
}

void SimulatedKeyboardClass::clearConsole() {
  std::lock_guard guard(lock_);
  console_.clear();
}

}  // namespace zel::kbd
