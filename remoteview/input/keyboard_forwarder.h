// Turns the console's key presses and releases into key records for the
// agent (virtual key and set-1 scan code, with an extended-key prefix record
// before extended keys), keeps the local key state, translates between
// keyboard types, catches the local hotkeys, sends the special key
// sequences, mirrors the agent's lock lights on the console keyboard and
// releases the modifiers on the agent when the view loses the focus.
//
// One forwarder per session. Key messages, focus changes and the special
// sequences come on the user-interface thread; the lock-light and keyboard
// orders come on the session thread and only store what they bring (the
// lights are changed on the user-interface thread).
#pragma once

#include <atomic>
#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>

#include "remoteview/input/hotkey_table.h"
#include "remoteview/input/keyboard_types.h"
#include "remoteview/input/local_key_state.h"

namespace zel::remoteview {
class ViewSession;
}

namespace zel::remoteview::input {

class InputPort;
class LocalKeyboard;
class SyntheticInput;

// A key message of the window: one key pressed or released.
struct KeyMessage {
  bool release = false;
  uint8_t virtualKey = 0;
  uint8_t scanCode = 0;  // set-1 make code; 0: none (the message is ignored)
  bool extended = false;
  // The modifiers the window system reports (1 Shift, 2 Ctrl, 4 Alt).
  uint8_t modifiers = 0;
  // A repeated press of a key held down.
  bool autoRepeat = false;
  // The character the local layout gives for the key (0: none or not a
  // single byte), for text-mode agents.
  uint8_t character = 0;
};

class KeyboardForwarder {
 public:
  KeyboardForwarder(ViewSession& session, const HotkeyTable& hotkeys, InputPort& port,
                    LocalKeyboard& keyboard, SyntheticInput& synthetic);

  // A key message of the screen window.
  void keyMessage(const KeyMessage& message);
  // One key event with its key word (virtual key, 0x8000 for a release) and
  // scan code, after an extended-key prefix record when `prefixed`.
  void keyEvent(uint16_t keyWord, uint8_t scanCode, bool prefixed = false);

  // The special keys: the Ctrl-Alt-Delete record; Alt down, Tab down, Tab
  // up, Alt up; Ctrl down, Esc down, Esc up, Ctrl up. Pressed before the
  // session's keyboard types are known (the view is still starting), they
  // wait, up to kMaxWaitingSpecialKeys of them, and go out in order as soon
  // as the types are set.
  enum class SpecialKey : uint8_t { CtrlAltDel, AltTab, CtrlEsc };
  static constexpr size_t kMaxWaitingSpecialKeys = 16;
  void sendSpecialKey(SpecialKey key);
  void sendAltTab() { sendSpecialKey(SpecialKey::AltTab); }
  void sendCtrlEsc() { sendSpecialKey(SpecialKey::CtrlEsc); }

  // A key the keyboard filter captured below the window system, after its
  // prefix record when `prefixScan` is 0xE0 (extended keys) or 0xE1 (Pause).
  void capturedKey(bool release, uint8_t virtualKey, uint8_t scanCode, uint8_t prefixScan);
  // Releases of Ctrl, Alt and both Shift keys on the agent.
  void releaseModifiersOnAgent();

  void focusGained();
  void focusLost();

  // Whether the keyboard is captured below the window system (the driver);
  // the window-system grab does not count.
  void setDriverCapture(bool captured) { driverCapture_ = captured; }
  bool hotkeysEnabled() const { return hotkeysEnabled_; }
  void setHotkeysEnabled(bool enabled) { hotkeysEnabled_ = enabled; }

  // Order 151 (session thread): the agent's lock lights. A text-mode
  // agent's lights (`unlessLockHeld`) are left alone while a lock key is
  // held down at the console: its release is about to change them anyway,
  // and mirroring in between would toggle the light twice.
  void agentLocks(uint8_t state, bool unlessLockHeld = false);
  // Order 180 (session thread): the agent's keyboard type and subtype.
  void agentKeyboard(uint16_t type, uint16_t subtype);
  // The console's and the agent's keyboard types; with `agentTypeFromOrders`
  // order 180 may change the agent's. Sends the special keys that waited.
  void setKeyboardTypes(int32_t localType, int32_t agentType, bool agentTypeFromOrders);
  int32_t localType() const { return localType_; }
  int32_t agentType() const { return agentType_; }
  // The agent's architecture value when order 180 brings one (bit 15 set).
  uint16_t agentArchitecture() const { return architecture_; }

  // Mirrors the stored lights on the console keyboard (user-interface thread).
  void mirrorLocks();

  const LocalKeyState& localState() const { return state_; }
  // The shift state a text-mode agent is told (bit 0 right Shift, 1 left
  // Shift, 2 Ctrl, 3 Alt); any thread.
  uint8_t shiftState() const { return shiftState_; }
  uint32_t lastInputTick() const { return lastInputTick_; }

 private:
  enum class ShiftAdjust : uint8_t { None, Pressed, Released };

  bool sessionActive() const;
  void sendSpecialKeyNow(SpecialKey key);
  // Modifier down, key down, key up, modifier up.
  void sendChord(uint8_t modifierKey, uint8_t modifierScan, uint8_t key, uint8_t scan);
  bool hotkeyConsumed(const KeyMessage& message);
  void sendRecord(uint16_t keyWord, uint8_t scanCode, bool prefixed);
  void adjustShift(ShiftNeed need);
  bool physicalShift() const { return leftShift_ || rightShift_; }
  void undoShift();

  ViewSession& session_;
  const HotkeyTable& hotkeys_;
  InputPort& port_;
  LocalKeyboard& keyboard_;
  SyntheticInput& synthetic_;

  LocalKeyState state_;
  bool driverCapture_ = false;
  // The scan code of the prefix record of prefixed keys.
  uint8_t prefixScan_ = 0xE0;
  bool hotkeysEnabled_ = true;
  uint32_t lastInputTick_ = 0;
  // The layout's character of the key message being forwarded.
  uint8_t layoutCharacter_ = 0;
  // Keys whose press was a hotkey: their release is not forwarded either.
  std::bitset<256> hotkeyKeys_;

  // Set with the session's keyboard types; until then special keys wait.
  bool typesKnown_ = false;
  std::deque<SpecialKey> waitingSpecialKeys_;
  // A special key goes out even when the session loop has not begun yet
  // (the view is starting): its records wait in the buffer for the loop.
  bool sendingSpecialKey_ = false;

  int32_t localType_ = 1;
  std::atomic<int32_t> agentType_{1};
  std::atomic<uint16_t> architecture_{0};
  std::atomic<bool> typesFromOrders_{false};

  bool leftShift_ = false;
  bool rightShift_ = false;
  ShiftAdjust shiftAdjust_ = ShiftAdjust::None;
  // The agent's scan code each translated key was pressed as.
  std::map<uint8_t, uint8_t> translatedPresses_;
  uint32_t capsPresses_ = 0;

  std::atomic<uint8_t> shiftState_{0};
  std::atomic<uint8_t> agentLocks_{0};
  std::atomic<bool> agentLocksKnown_{false};
  std::atomic<bool> agentLocksUnlessHeld_{false};
};

}  // namespace zel::remoteview::input
