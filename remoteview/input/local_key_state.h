// What the forwarding rules keep of the console's keyboard: whether Shift,
// Ctrl and Alt are down, and the toggle bytes of Caps Lock, Insert, Num Lock
// and Scroll Lock (bit 0 the toggle, flipped at each release; bit 7 while the
// key is down). Used on the user-interface thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zel::remoteview::input {

enum class LockKey : uint8_t { Insert, CapsLock, NumLock, ScrollLock };
inline constexpr LockKey kLockKeys[] = {LockKey::Insert, LockKey::CapsLock, LockKey::NumLock,
                                        LockKey::ScrollLock};

// The lock-key byte of order 151: bit 7 Insert, 6 Caps Lock, 5 Num Lock,
// 4 Scroll Lock.
uint8_t lockBit(LockKey key);
uint8_t lockVirtualKey(LockKey key);
uint8_t lockScanCode(LockKey key);

// The console's lock states as the window system reports them (Insert has
// no light and is only known from the keys seen).
struct LockStates {
  bool capsLock = false;
  bool numLock = false;
  bool scrollLock = false;
};

class LocalKeyState {
 public:
  // A key press or release of virtual key `vk` (prefix events excluded).
  void update(uint8_t vk, bool release);

  bool shiftDown() const { return shift_ != 0; }
  bool controlDown() const { return control_ != 0; }
  bool altDown() const { return alt_ != 0; }
  // Hotkey modifier bits (1 Shift, 2 Ctrl, 4 Alt).
  uint8_t modifiers() const;
  // Forgets that any modifier is down.
  void releaseModifiers();

  bool toggled(LockKey key) const;
  void setToggled(LockKey key, bool on);
  // Whether any of the four lock keys is held down at the console now.
  bool anyLockHeld() const;
  // Takes the lights the window system reports; the state is known from then on.
  void readLocks(const LockStates& locks);
  bool known() const { return known_; }

 private:
  uint8_t shift_ = 0;
  uint8_t control_ = 0;
  uint8_t alt_ = 0;
  std::array<uint8_t, 4> toggles_{};  // by LockKey
  bool known_ = false;
};

}  // namespace zel::remoteview::input
