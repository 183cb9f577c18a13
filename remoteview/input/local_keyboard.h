// The console keyboard as the window system shows it: the lock lights, the
// keyboard's subtype, and a keyboard grab that keeps the system's key
// combinations from the local desktop while the view has the focus.
#pragma once

#include <cstdint>

#include "remoteview/input/local_key_state.h"

namespace zel::remoteview::input {

class LocalKeyboard {
 public:
  virtual ~LocalKeyboard() = default;
  virtual LockStates readLocks() = 0;
  // Sets a light's lock state. Implementations that inject key events to do
  // so note them with the synthetic-input marker first.
  virtual void setLock(LockKey key, bool on) = 0;
  // The keyboard's subtype (0 for the 101/102-key keyboards).
  virtual int32_t subtype() = 0;
};

// A keyboard without a window system behind it (the offscreen platform and
// tests): the lights are kept in memory.
class MemoryKeyboard final : public LocalKeyboard {
 public:
  LockStates readLocks() override { return locks; }
  void setLock(LockKey key, bool on) override {
    ++changes;
    if (key == LockKey::CapsLock) locks.capsLock = on;
    if (key == LockKey::NumLock) locks.numLock = on;
    if (key == LockKey::ScrollLock) locks.scrollLock = on;
  }
  int32_t subtype() override { return keyboardSubtype; }

  LockStates locks;
  int32_t keyboardSubtype = 0;
  int changes = 0;
};

}  // namespace zel::remoteview::input
