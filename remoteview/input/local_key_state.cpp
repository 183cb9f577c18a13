/*
 * Tracks Shift, Ctrl and Alt as one flag each and keeps a toggle byte per lock key. It is updated
 * from forwarded key events and from the lights the window system reports. The lock helpers map
 * each LockKey to its order-151 bit, its virtual key and its scan code.
 */
#include "remoteview/input/local_key_state.h"

#include "remoteview/input/key_codes.h"

namespace zel::remoteview::input {
namespace {

constexpr uint8_t kToggleBit = 0x01;
constexpr uint8_t kPressedBit = 0x80;

// Example sequence for one byte: 0, press 0x80, release 0x01, press 0x81, release 0x00.
// Auto-repeated presses only set bit 7 again.
void pressOrRelease(uint8_t& toggle, bool release) {
  if (release) {
    toggle = uint8_t((toggle & ~kPressedBit) ^ kToggleBit);
  } else {
    toggle |= kPressedBit;
  }
}

}  // namespace

// Each helper returns 0 for a value outside the enum.
uint8_t lockBit(LockKey key) {
  switch (key) {
    case LockKey::Insert:
      return 0x80;
    case LockKey::CapsLock:
      return 0x40;
    case LockKey::NumLock:
      return 0x20;
    case LockKey::ScrollLock:
      return 0x10;
  }
  return 0;
}

uint8_t lockVirtualKey(LockKey key) {
  switch (key) {
    case LockKey::Insert:
      return kVkInsert;
    case LockKey::CapsLock:
      return kVkCapital;
    case LockKey::NumLock:
      return kVkNumLock;
    case LockKey::ScrollLock:
      return kVkScroll;
  }
  return 0;
}

uint8_t lockScanCode(LockKey key) {
  switch (key) {
    case LockKey::Insert:
      return kScanInsert;
    case LockKey::CapsLock:
      return kScanCapsLock;
    case LockKey::NumLock:
      return kScanNumLock;
    case LockKey::ScrollLock:
      return kScanScrollLock;
  }
  return 0;
}

void LocalKeyState::update(uint8_t vk, bool release) {
  const uint8_t down = release ? 0 : 1;
  switch (vk) {
    // Generic, left and right variants share one flag, so releasing either Shift clears it even
    // while the other is still held.
    case kVkShift:
    case kVkLeftShift:
    case kVkRightShift:
      shift_ = down;
      break;
    case kVkControl:
    case kVkLeftControl:
    case kVkRightControl:
      control_ = down;
      break;
    case kVkMenu:
    case kVkLeftMenu:
    case kVkRightMenu:
      alt_ = down;
      break;
    default:
      // Any other virtual key updates the lock whose virtual key it is; keys matching no lock
      // leave the state unchanged.
      for (LockKey key : kLockKeys) {
        if (lockVirtualKey(key) == vk) pressOrRelease(toggles_[size_t(key)], release);
      }
      break;
  }
}

uint8_t LocalKeyState::modifiers() const {
  return uint8_t((shift_ ? kModShift : 0) | (control_ ? kModControl : 0) | (alt_ ? kModAlt : 0));
}

void LocalKeyState::releaseModifiers() {
  shift_ = control_ = alt_ = 0;
}

bool LocalKeyState::toggled(LockKey key) const {
  return (toggles_[size_t(key)] & kToggleBit) != 0;
}

bool LocalKeyState::anyLockHeld() const {
  for (uint8_t byte : toggles_) {
    if (byte & kPressedBit) return true;
  }
  return false;
}

void LocalKeyState::setToggled(LockKey key, bool on) {
  uint8_t& byte = toggles_[size_t(key)];
  byte = uint8_t(on ? (byte | kToggleBit) : (byte & ~kToggleBit));
}

// Insert is left as tracked from key events, since LockStates carries no state for it.
void LocalKeyState::readLocks(const LockStates& locks) {
  setToggled(LockKey::CapsLock, locks.capsLock);
  setToggled(LockKey::NumLock, locks.numLock);
  setToggled(LockKey::ScrollLock, locks.scrollLock);
  known_ = true;
}

}  // namespace zel::remoteview::input
