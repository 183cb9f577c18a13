/*
 * Turns console key messages into key records appended to the session's upstream buffer.
 * keyMessage filters out synthetic, hotkey and auto-repeat-release events and hands the rest to
 * keyEvent. keyEvent updates LocalKeyState, translates scan codes between keyboard types, adds
 * prefixes, applies the NEC Caps Lock rule and, for text-mode agents, substitutes a character.
 * Special keys, focus changes and modifier releases also go through keyEvent, so they share its
 * buffer limit and state tracking. Lock-light orders are stored on the session thread and mirrored
 * by mirrorLocks on the user-interface thread.
 */
#include "remoteview/input/keyboard_forwarder.h"

#include "platform/system/tick_count.h"
#include "remoteview/input/input_port.h"
#include "remoteview/input/key_codes.h"
#include "remoteview/input/local_keyboard.h"
#include "remoteview/input/synthetic_input.h"
#include "remoteview/session/send_buffer.h"
#include "remoteview/session/view_session.h"
#include "remoteview/textmode/key_characters.h"

namespace zel::remoteview::input {
namespace {

// Key events are dropped while the buffer holds this much.
constexpr size_t kKeyEventLimit = 2040;
// keyEvent treats scan codes 71 through 83 as navigation keys, but only when the virtual key is
// below kNavigationKeysBelow and Alt is up.
constexpr uint8_t kScanNavigationFirst = 71;
constexpr uint8_t kScanNavigationLast = 83;
constexpr uint8_t kNavigationKeysBelow = 64;
constexpr int32_t kTypeNec = 6;
constexpr uint16_t kArchitectureBit = 0x8000;

// Puts the release flag above the 8-bit virtual key; keyEvent gets the key back with
// uint8_t(word).
uint16_t keyWord(uint8_t vk, bool release) {
  return uint16_t(vk | (release ? kKeyReleaseBit : 0));
}

}  // namespace

KeyboardForwarder::KeyboardForwarder(ViewSession& session, const HotkeyTable& hotkeys,
                                     InputPort& port, LocalKeyboard& keyboard,
                                     SyntheticInput& synthetic)
    : session_(session),
      hotkeys_(hotkeys),
      port_(port),
      keyboard_(keyboard),
      synthetic_(synthetic) {}

bool KeyboardForwarder::sessionActive() const {
  return SessionMode(session_.stream.mode) != SessionMode::Idle;
}

// Events that SyntheticInput claims return before they mark the view active or refresh
// lastInputTick_. Every other message counts as activity, even one that is filtered out below.
void KeyboardForwarder::keyMessage(const KeyMessage& m) {
  if (synthetic_.takeKey(m.virtualKey, m.release)) return;
  session_.screen.viewActive = true;
  lastInputTick_ = system::tickCount();
  if (m.scanCode == 0) return;
  if (!m.release && hotkeyConsumed(m)) return;
  // The release of a key whose press was a hotkey is swallowed once and its bit is cleared, so the
  // agent never sees a lone release.
  if (m.release && hotkeyKeys_.test(m.virtualKey)) {
    hotkeyKeys_.reset(m.virtualKey);
    return;
  }
  // The release the window system puts between two repeated presses.
  if (m.release && m.autoRepeat) return;
  // Under driver capture nothing is prefixed here. Otherwise extended keys get the prefix record,
  // and so do Kana with the Alt scan code and Kanji with the Control scan code.
  const bool prefixed =
      !driverCapture_ && (m.extended || (m.virtualKey == kVkKana && m.scanCode == kScanAlt) ||
                          (m.virtualKey == kVkKanji && m.scanCode == kScanControl));
  // Set only for this one call and cleared afterwards, so keyEvent calls from the focus, chord and
  // modifier paths never see a stale character.
  layoutCharacter_ = m.character;
  keyEvent(keyWord(m.virtualKey, m.release), m.scanCode, prefixed);
  layoutCharacter_ = 0;
}

// Under driver capture the modifiers come from LocalKeyState instead of the message. A match posts
// the entry's message and marks the key, so keyMessage swallows its release. An entry sharing the
// stop entry's key first releases the modifiers on the agent.
bool KeyboardForwarder::hotkeyConsumed(const KeyMessage& m) {
  const uint8_t modifiers = driverCapture_ ? state_.modifiers() : m.modifiers;
  const std::optional<size_t> index = hotkeys_.match(m.virtualKey, modifiers);
  if (!index) return false;
  const HotkeyEntry& entry = hotkeys_.entry(*index);
  if (entry.key == hotkeys_.entry(HotkeyTable::kStopEntry).key) releaseModifiersOnAgent();
  hotkeyKeys_.set(m.virtualKey);
  port_.postCommand(entry.message);
  return true;
}

void KeyboardForwarder::keyEvent(uint16_t word, uint8_t scan, bool prefixed) {
  const bool release = (word & kKeyReleaseBit) != 0;
  const auto vk = uint8_t(word);
  const uint8_t physicalScan = scan;
  // At the limit the event is dropped before LocalKeyState is updated.
  if (session_.upstream.length() >= kKeyEventLimit) return;
  state_.update(vk, release);

  // The agent's key when the two keyboards differ.
  ShiftNeed shiftNeed = ShiftNeed::Keep;
  bool translated = false;
  if (localType_ != agentType_) {
    if (!release) {
      const std::optional<TranslatedKey> t =
          translateKey(localType_, agentType_, scan, physicalShift());
      if (t) {
        // Stored even for kDropKey. The release then takes the same agent key, or is dropped too,
        // whatever the Shift state is by then.
        translatedPresses_[scan] = t->scanCode;
        if (t->scanCode == kDropKey) return;
        shiftNeed = t->shift;
        scan = t->scanCode;
        translated = true;
      }
    } else if (auto it = translatedPresses_.find(scan); it != translatedPresses_.end()) {
      // A translated release reuses its press's agent scan code and erases the entry. A release
      // with no stored press passes unchanged.
      const uint8_t agentScan = it->second;
      translatedPresses_.erase(it);
      if (agentScan == kDropKey) return;
      scan = agentScan;
      translated = true;
    }
  }

  // Navigation keys and the left Windows key reach the agent as extended keys.
  if (!prefixed && !driverCapture_) {
    // Example: scan 72 with a virtual key below 64 and Alt up is prefixed; the same scan with Alt
    // down is not.
    const bool navigation = scan >= kScanNavigationFirst && scan <= kScanNavigationLast &&
                            vk < kNavigationKeysBelow && !state_.altDown();
    prefixed = navigation || scan == kScanLeftWindows;
  }
  // The NEC keyboard's Caps Lock locks: every second press unlocks it.
  if (agentType_ == kTypeNec && physicalScan == kScanCapsLock) {
    // Console Caps Lock releases are dropped and presses alternate. Press 1 goes out as a press,
    // press 2 carries the release bit, and press 3 is a press again. physicalScan is checked, so
    // translation cannot hide the key.
    if (release) return;
    if (++capsPresses_ % 2 == 0) word |= kKeyReleaseBit;
  }

  if (physicalScan == kScanRightShift) rightShift_ = !release;
  if (physicalScan == kScanLeftShift) leftShift_ = !release;
  // Example: left Shift and Ctrl down give 2 | 4 = 6. Computed before the session check, so it
  // follows the console while the session is idle.
  shiftState_ = uint8_t((rightShift_ ? 1 : 0) | (leftShift_ ? 2 : 0) |
                        (state_.controlDown() ? 4 : 0) | (state_.altDown() ? 8 : 0));

  // Everything above runs even when nothing is sent. sendingSpecialKey_ lets special keys through
  // while the session is idle.
  if (!sessionActive() && !sendingSpecialKey_) return;
  const bool sentAsRelease = (word & kKeyReleaseBit) != 0;
  // A release bit set by the NEC rule is copied into the scan code, so both fields say release.
  if (sentAsRelease) scan |= kScanReleaseBit;
  // A text-mode agent takes the key's character in place of its key.
  if (SessionMode(session_.stream.mode) == SessionMode::TextMode) {
    const textmode::KeyState keys{state_.shiftDown(), state_.controlDown(), state_.altDown(),
                                  state_.toggled(LockKey::CapsLock), false};
    word = textmode::keyCharacter(word, keys, layoutCharacter_, agentType_,
                                  session_.textMode.architecture);
  }
  // Nothing is sent for scan code 0, even with the release bit set.
  if ((scan & ~kScanReleaseBit) == 0) return;
  // Runs before the key's record so any Shift change reaches the agent first. Example: on a
  // Japanese console with Shift held, key 0x08 sends Shift releases, then 0x28 down; its release
  // sends 0x28 up, then undoShift presses Shift again.
  adjustShift(shiftNeed);
  sendRecord(word, scan, prefixed);
  if (release && translated) undoShift();
}

// The prefix record carries the same key word, with prefixScan_ in place of the scan code.
void KeyboardForwarder::sendRecord(uint16_t word, uint8_t scan, bool prefixed) {
  const std::array<uint8_t, 4> key = keyRecord(word, scan);
  if (!prefixed) {
    session_.upstream.append(key);
    return;
  }
  // The prefix and its key go together or not at all, so that no prefix is
  // left to change a later key.
  const std::array<uint8_t, 4> prefix = keyRecord(word, prefixScan_);
  session_.upstream.appendAll({prefix, key});
}

// A press need sends one left-Shift press, only when the console holds no Shift and none was
// already added. A release need sends a release for each Shift the console holds. shiftAdjust_
// stops either from being repeated.
void KeyboardForwarder::adjustShift(ShiftNeed need) {
  if (need == ShiftNeed::Press && !physicalShift() && shiftAdjust_ != ShiftAdjust::Pressed) {
    sendRecord(kVkShift, kScanLeftShift, false);
    shiftAdjust_ = ShiftAdjust::Pressed;
  } else if (need == ShiftNeed::Release && physicalShift() &&
             shiftAdjust_ != ShiftAdjust::Released) {
    if (leftShift_) sendRecord(keyWord(kVkShift, true), kScanLeftShift | kScanReleaseBit, false);
    if (rightShift_) sendRecord(keyWord(kVkShift, true), kScanRightShift | kScanReleaseBit, false);
    shiftAdjust_ = ShiftAdjust::Released;
  }
}

// Releases an added Shift unless the console now holds one, or presses again the Shifts that were
// released for the key. Always returns shiftAdjust_ to None.
void KeyboardForwarder::undoShift() {
  if (shiftAdjust_ == ShiftAdjust::Pressed && !physicalShift()) {
    sendRecord(keyWord(kVkShift, true), kScanLeftShift | kScanReleaseBit, false);
  } else if (shiftAdjust_ == ShiftAdjust::Released) {
    if (leftShift_) sendRecord(kVkShift, kScanLeftShift, false);
    if (rightShift_) sendRecord(kVkShift, kScanRightShift, false);
  }
  shiftAdjust_ = ShiftAdjust::None;
}

// Until setKeyboardTypes runs, keys wait in order. Once kMaxWaitingSpecialKeys are waiting,
// further ones are discarded.
void KeyboardForwarder::sendSpecialKey(SpecialKey key) {
  if (!typesKnown_) {
    if (waitingSpecialKeys_.size() < kMaxWaitingSpecialKeys) waitingSpecialKeys_.push_back(key);
    return;
  }
  sendSpecialKeyNow(key);
}

void KeyboardForwarder::sendChord(uint8_t modifierKey, uint8_t modifierScan, uint8_t key,
                                  uint8_t scan) {
  keyEvent(modifierKey, modifierScan);
  keyEvent(key, scan);
  keyEvent(keyWord(key, true), scan);
  keyEvent(keyWord(modifierKey, true), modifierScan);
}

// Held for the whole sequence, so keyEvent sends each chord step even before the session loop
// runs.
void KeyboardForwarder::sendSpecialKeyNow(SpecialKey key) {
  sendingSpecialKey_ = true;
  switch (key) {
    case SpecialKey::CtrlAltDel: {
      // Appended directly, bypassing keyEvent's buffer limit and session check.
      const uint8_t record[] = {UP_CTRL_ALT_DEL};
      session_.upstream.append(record);
      break;
    }
    case SpecialKey::AltTab:
      sendChord(kVkMenu, kScanAlt, kVkTab, kScanTab);
      break;
    case SpecialKey::CtrlEsc:
      sendChord(kVkControl, kScanControl, kVkEscape, kScanEscape);
      break;
  }
  sendingSpecialKey_ = false;
}

// Goes through keyEvent, so LocalKeyState also forgets these modifiers. Nothing is sent while the
// buffer is at its limit or the session is idle.
void KeyboardForwarder::releaseModifiersOnAgent() {
  keyEvent(keyWord(kVkControl, true), kScanControl);
  keyEvent(keyWord(kVkMenu, true), kScanAlt);
  keyEvent(keyWord(kVkShift, true), kScanLeftShift);
  keyEvent(keyWord(kVkShift, true), kScanRightShift);
}

// Relearns the console lights, sends a Ctrl release if Ctrl is still recorded down, and applies
// agent lights already received.
void KeyboardForwarder::focusGained() {
  state_.readLocks(keyboard_.readLocks());
  if (state_.controlDown()) keyEvent(keyWord(kVkControl, true), kScanControl);
  if (agentLocksKnown_) mirrorLocks();
}

// Without driver capture, releases go out for the generic, left and right Alt and Ctrl keys, the
// right ones prefixed. Local modifiers, Shift flags, Shift adjustment and hotkey marks are cleared
// in every case.
void KeyboardForwarder::focusLost() {
  if (!driverCapture_) {
    keyEvent(keyWord(kVkMenu, true), kScanAlt);
    keyEvent(keyWord(kVkLeftMenu, true), kScanAlt);
    keyEvent(keyWord(kVkControl, true), kScanControl);
    keyEvent(keyWord(kVkLeftControl, true), kScanControl);
    keyEvent(keyWord(kVkRightMenu, true), kScanAlt, true);
    keyEvent(keyWord(kVkRightControl, true), kScanControl, true);
    // Shift too, so that the agent does not keep typing capitals.
    keyEvent(keyWord(kVkShift, true), kScanLeftShift);
    keyEvent(keyWord(kVkShift, true), kScanRightShift);
  }
  state_.releaseModifiers();
  leftShift_ = rightShift_ = false;
  shiftAdjust_ = ShiftAdjust::None;
  hotkeyKeys_.reset();
}

// Runs on the session thread: stores the order in atomics and defers the light changes to the
// user-interface thread.
void KeyboardForwarder::agentLocks(uint8_t state, bool unlessLockHeld) {
  agentLocks_ = state;
  agentLocksUnlessHeld_ = unlessLockHeld;
  agentLocksKnown_ = true;
  port_.runOnUiThread([this] { mirrorLocks(); });
}

// A type with bit 15 set is an architecture value and leaves agentType_ alone. Any other type is
// taken only when setKeyboardTypes allowed orders to change it.
void KeyboardForwarder::agentKeyboard(uint16_t type, uint16_t /*subtype*/) {
  if (type & kArchitectureBit) {
    architecture_ = type;
    return;
  }
  if (typesFromOrders_) agentType_ = type;
}

// Waiting special keys go out oldest first, after the types are set, so translation already uses
// the new types.
void KeyboardForwarder::setKeyboardTypes(int32_t localType, int32_t agentType,
                                         bool agentTypeFromOrders) {
  localType_ = localType;
  agentType_ = agentType;
  typesFromOrders_ = agentTypeFromOrders;
  typesKnown_ = true;
  while (!waitingSpecialKeys_.empty()) {
    sendSpecialKeyNow(waitingSpecialKeys_.front());
    waitingSpecialKeys_.pop_front();
  }
}

// Does nothing until the view is active, the console lights have been read and an agent order has
// arrived.
void KeyboardForwarder::mirrorLocks() {
  if (!session_.screen.viewActive || !state_.known() || !agentLocksKnown_) return;
  if (agentLocksUnlessHeld_ && state_.anyLockHeld()) return;
  const uint8_t lights = agentLocks_;
  for (LockKey key : kLockKeys) {
    const bool unmirrored = key == LockKey::NumLock || key == LockKey::ScrollLock;
    // On an NEC console only Insert and Caps Lock are mirrored.
    if (unmirrored && localType_ == kTypeNec) continue;
    const bool wanted = (lights & lockBit(key)) != 0;
    if (state_.toggled(key) == wanted) continue;
    // Insert has no light, so only its recorded toggle changes. Example: lights 0x40 while the
    // console's Caps Lock is off calls setLock(CapsLock, true) and records Caps Lock as on.
    if (key != LockKey::Insert) keyboard_.setLock(key, wanted);
    state_.setToggled(key, wanted);
  }
}

}  // namespace zel::remoteview::input
