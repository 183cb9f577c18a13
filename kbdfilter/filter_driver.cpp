/*
 * Serves the control endpoint and filters keyboard reads under one mutex. open attaches with
 * completeRead as the callback, and control and read pass refused before acting. completeRead
 * routes each record to the viewer's queue, the console or neither. stopCapture is where a capture
 * is undone: interception is released, the owner and identifier are forgotten and the queue is
 * emptied.
 */
#include "kbdfilter/filter_driver.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace zel::kbd {
namespace {

// Capture on needs exactly 4 bytes of input, which are checked only for size; the event itself
// arrives as a separate object.
constexpr size_t kEventInput = 4;
constexpr size_t kIdSize = 8;
constexpr size_t kStateSize = 4;
constexpr size_t kKernelBaseSize = 4;

ControlResult invalid() {
  return ControlResult{kStatusInvalidParameter, {}};
}

uint64_t nowTicks() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

}  // namespace

FilterDriver::FilterDriver(KeyboardClass& keyboards, EventObject& hotkeyEvent)
    : keyboards_(keyboards), hotkeyEvent_(hotkeyEvent) {
  hotkeyEvent_.clear();
}

FilterDriver::~FilterDriver() {
  std::lock_guard guard(lock_);
  if (captureEnabled_) keyboards_.intercept(false);
}

size_t FilterDriver::open(Caller caller) {
  {
    std::lock_guard guard(lock_);
    handles_.insert(caller);
    if (attached_) return keyboards_.attached();
    // Set before attaching and under the lock, so an open racing this one does not attach a second
    // time.
    attached_ = true;
  }
  // Outside the lock: attaching may read the keyboards already.
  return keyboards_.attach([this](std::vector<KeyboardRecord>& records) { completeRead(records); });
}

void FilterDriver::close(Caller caller) {
  std::lock_guard guard(lock_);
  if (handles_.erase(caller) == 0) return;
  if (caller == owner_) stopCapture();
  if (!handles_.empty()) return;
  // Final close.
  stopCapture();
  // Keys pass to the viewer again, and the viewer's event, the queue and the chord are dropped;
  // the attachment stays.
  passToViewer_ = true;
  viewerEvent_.reset();
  queue_.clear();
  hotkey_.clear();
}

bool FilterDriver::refused(Caller caller) const {
  return handles_.count(caller) == 0 || (owner_ != 0 && caller != owner_);
}

ControlResult FilterDriver::control(Caller caller, uint32_t code, std::span<const uint8_t> input,
                                    size_t outputLength, std::unique_ptr<EventObject> event) {
  std::lock_guard guard(lock_);
  if (refused(caller)) return invalid();
  switch (code) {
    case kCaptureOn:
      return captureOn(caller, input, outputLength, std::move(event));
    case kCaptureOff:
      return captureOff(input);
    case kSetHotkey:
      return setHotkey(input);
    case kHotkeyState:
      return hotkeyState(input, outputLength);
    case kKernelBase:
      // The load address of an operating-system kernel: nothing here needs
      // it, so it is only checked for its size and then ignored.
      return input.size() == kKernelBaseSize ? ControlResult{} : invalid();
    default:
      return invalid();
  }
}

ControlResult FilterDriver::captureOn(Caller caller, std::span<const uint8_t> input,
                                      size_t outputLength, std::unique_ptr<EventObject> event) {
  if (input.size() != kEventInput || !event) return invalid();
  viewerEvent_ = std::move(event);
  // Distinct from every identifier handed out before, and never 0.
  captureId_ = std::max(nowTicks(), lastCaptureId_ + 1);
  lastCaptureId_ = captureId_;
  owner_ = caller;
  // A capture that starts passes the keys to the viewer, whatever the
  // hotkey left from an earlier one.
  passToViewer_ = true;
  if (!captureEnabled_) {
    consoleHeld_ = keyboards_.keysDown();
    for (KeyboardRecord& r : consoleHeld_)
      r.unit = 0;
    // The keyboards were not watched until now: the chord's keys are as
    // they are held now, and no earlier hit marks them any more.
    for (HotkeyKey& key : hotkey_) {
      // Example: with chord Ctrl+F1 and Ctrl held at capture on, Ctrl starts down, so a press of
      // F1 alone hits.
      key.up = std::none_of(consoleHeld_.begin(), consoleHeld_.end(),
                            [&](const KeyboardRecord& r) { return r.makeCode == key.makeCode; });
      key.pressedAtHit = false;
    }
    captureEnabled_ = true;
    keyboards_.intercept(true);
  }
  ControlResult result;
  if (outputLength >= kIdSize) {
    result.output.resize(kIdSize);
    for (size_t i = 0; i < kIdSize; ++i)
      result.output[i] = uint8_t(captureId_ >> (8 * i));
  }
  return result;
}

ControlResult FilterDriver::captureOff(std::span<const uint8_t> input) {
  // With no capture running, any input is accepted and the call only resets; while one runs, the 8
  // bytes must equal the current identifier.
  if (captureId_ != 0) {
    if (input.size() != kIdSize) return invalid();
    uint64_t id = 0;
    for (size_t i = 0; i < kIdSize; ++i)
      id |= uint64_t(input[i]) << (8 * i);
    if (id != captureId_) return invalid();
  }
  stopCapture();
  return ControlResult{};
}

void FilterDriver::stopCapture() {
  if (captureEnabled_) keyboards_.intercept(false);
  consoleHeld_.clear();
  captureEnabled_ = false;
  captureId_ = 0;
  owner_ = 0;
  queue_.clear();
}

ControlResult FilterDriver::setHotkey(std::span<const uint8_t> input) {
  // Example: 24 bytes make two keys, and 20 bytes fail the remainder check. A refused request
  // keeps the old chord.
  const size_t count = input.size() / kRecordSize;
  if (input.size() % kRecordSize != 0 || count == 0 || count > kMaxChordKeys) return invalid();
  hotkey_.clear();
  for (const KeyboardRecord& r : decodeRecords(input))
    hotkey_.push_back(HotkeyKey{r.makeCode});
  return ControlResult{};
}

ControlResult FilterDriver::hotkeyState(std::span<const uint8_t> input, size_t outputLength) {
  if (!input.empty() && input.size() != kStateSize) return invalid();
  hotkeyEvent_.clear();
  ControlResult result;
  // Output comes only for 4 zero input bytes with 4 bytes of room: byte 0 is 1 while keys go to
  // the viewer, else 0.
  const bool zero = input.size() == kStateSize &&
                    std::all_of(input.begin(), input.end(), [](uint8_t b) { return b == 0; });
  if (zero && outputLength >= kStateSize) {
    result.output = {uint8_t(passToViewer_ ? 1 : 0), 0, 0, 0};
  }
  return result;
}

ControlResult FilterDriver::read(Caller caller, size_t length) {
  std::lock_guard guard(lock_);
  if (refused(caller)) return invalid();
  ControlResult result;
  // Whole records only: a length of 30 takes 2 records, which is 24 bytes; a length under 12 takes
  // none.
  for (const KeyboardRecord& r : queue_.take(length / kRecordSize)) {
    const auto bytes = encodeRecord(r);
    result.output.insert(result.output.end(), bytes.begin(), bytes.end());
  }
  return result;
}

void FilterDriver::signalViewer() {
  if (viewerEvent_) viewerEvent_->set();
}

bool FilterDriver::hotkeyHit(const KeyboardRecord& record) {
  bool changed = false;
  for (HotkeyKey& key : hotkey_) {
    if (key.makeCode != record.makeCode) continue;
    // Only a chord key going from up to down counts; a release or a repeated press does not.
    changed = changed || (key.up && !record.release());
    key.up = record.release();
  }
  // Hit when a press completes the chord: every key down, the first one
  // too. A key held down repeats its press; that does not hit again.
  if (!changed || hotkey_.empty() || hotkey_.front().up) return false;
  return std::none_of(hotkey_.begin(), hotkey_.end(), [](const HotkeyKey& k) { return k.up; });
}

void FilterDriver::completeRead(std::vector<KeyboardRecord>& records) {
  std::lock_guard guard(lock_);
  if (!captureEnabled_ && hotkey_.empty()) return;
  bool hit = false;
  for (KeyboardRecord& record : records) {
    if (hotkeyHit(record)) {
      hit = true;
      // Each hit flips where keys go: the first hands them to the console, the next hands them
      // back to the viewer.
      passToViewer_ = !passToViewer_;
      hotkeyEvent_.set();
      // The viewer is sent a release of every chord key, and pressedAtHit lets each key's next
      // release through to the console too.
      for (HotkeyKey& key : hotkey_) {
        key.pressedAtHit = true;
        KeyboardRecord release;
        release.unit = record.unit;
        release.makeCode = key.makeCode;
        release.flags = kKeyBreak;
        queue_.push(release);
      }
      signalViewer();
      // The chord is the driver's own: neither side gets the key that hit it.
      continue;
    }
    if (!captureEnabled_ || !passToViewer_) continue;
    // A full queue drops the record without waking the viewer, but the console checks below still
    // run.
    if (queue_.push(record)) signalViewer();
    bool passes = false;
    if (record.release()) {
      auto key = std::find_if(hotkey_.begin(), hotkey_.end(), [&](const HotkeyKey& k) {
        return k.makeCode == record.makeCode && k.pressedAtHit;
      });
      // With no chord, every release also reaches the console; otherwise only the first release of
      // a key pressed at a hit does.
      passes = hotkey_.empty() || key != hotkey_.end();
      if (key != hotkey_.end()) key->pressedAtHit = false;
      KeyboardRecord held;
      held.makeCode = record.makeCode;
      held.flags = uint16_t(record.flags & (kKeyE0 | kKeyE1));
      // The first release of a key held when capture began passes too, and its snapshot entry is
      // erased; presses never reach the console here.
      passes = std::erase(consoleHeld_, held) > 0 || passes;
    }
    if (!passes) record = KeyboardRecord{};
  }
  if (hit) {
    for (KeyboardRecord& record : records)
      record = KeyboardRecord{};
  }
}

bool FilterDriver::captureEnabled() const {
  std::lock_guard guard(lock_);
  return captureEnabled_;
}

bool FilterDriver::passToViewer() const {
  std::lock_guard guard(lock_);
  return passToViewer_;
}

size_t FilterDriver::queued() const {
  std::lock_guard guard(lock_);
  return queue_.size();
}

}  // namespace zel::kbd
