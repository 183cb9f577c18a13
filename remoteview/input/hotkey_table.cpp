/*
 * Holds the eight local hotkeys. The constructor gives every entry a Ctrl+Alt default, but only
 * the super-maximize entry is enabled. set overwrites and enables one of the first six entries
 * from a packed value. match returns the first enabled entry that fits a key and modifier state.
 */
#include "remoteview/input/hotkey_table.h"

#include "remoteview/input/key_codes.h"

namespace zel::remoteview::input {
namespace {

constexpr uint8_t kCtrlAlt = kModControl | kModAlt;

}  // namespace

HotkeyTable::HotkeyTable()
    : entries_{{
          {'R', kCtrlAlt, kMsgRefresh, false},
          {'T', kCtrlAlt, kMsgRefreshAll, false},
          {'H', kCtrlAlt, kMsgToggleHotkeys, false},
          {'Q', kCtrlAlt, kMsgStop, false},
          {'M', kCtrlAlt, kMsgSuperMaximize, true},
          {'1', kCtrlAlt, kMsgToggleCapture, false},
          {kVkDelete, kCtrlAlt, kMsgCtrlAltDel, false},
          {kVkDelete, kCtrlAlt | kModShift, kMsgCtrlAltDel, false},
      }} {}

bool HotkeyTable::set(uint32_t value) {
  const uint32_t index = value >> 16;
  // Example: index 3, key 'R' and modifiers 6 pack as 3 × 65,536 + 0x52 × 256 + 6 = 217,606. The
  // two Delete entries cannot be set.
  if (index >= kSettableEntries) return false;
  HotkeyEntry& e = entries_[index];
  e.key = uint8_t(value >> 8);
  e.modifiers = uint8_t(value);
  e.enabled = true;
  return true;
}

std::optional<size_t> HotkeyTable::match(uint8_t key, uint8_t modifiers) const {
  for (size_t i = 0; i < kEntries; ++i) {
    const HotkeyEntry& e = entries_[i];
    if (!e.enabled || e.key != key) continue;
    // An entry that includes the "any" bit matches a press carrying the entry's other bits. An
    // entry without it needs the exact modifiers. The lowest matching index wins.
    if (e.modifiers == modifiers || e.modifiers == (modifiers | kModAny)) return i;
  }
  return std::nullopt;
}

}  // namespace zel::remoteview::input
