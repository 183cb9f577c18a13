// The local hotkeys: eight entries of a key, the modifiers it needs and the
// command message it posts to the control instead of reaching the agent.
// The host redefines entries 0..5 with setting 107.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace zel::remoteview::input {

// The command messages of the control that hotkeys post.
inline constexpr uint32_t kMsgSuperMaximize = 1025;
inline constexpr uint32_t kMsgRefresh = 1026;
inline constexpr uint32_t kMsgRefreshAll = 1027;
inline constexpr uint32_t kMsgStop = 1030;
inline constexpr uint32_t kMsgToggleHotkeys = 1031;
inline constexpr uint32_t kMsgCtrlAltDel = 1032;
inline constexpr uint32_t kMsgToggleCapture = 1033;

struct HotkeyEntry {
  uint8_t key = 0;        // virtual key
  uint8_t modifiers = 0;  // 1 Shift, 2 Ctrl, 4 Alt, 8 any
  uint32_t message = 0;
  bool enabled = false;
};

class HotkeyTable {
 public:
  static constexpr size_t kEntries = 8;
  static constexpr size_t kStopEntry = 3;
  static constexpr size_t kCaptureEntry = 5;
  static constexpr size_t kSettableEntries = 6;

  HotkeyTable();

  // Setting 107: index × 65,536 + key × 256 + modifiers. Entries 0..5 take
  // the key and modifiers and are enabled; false (nothing changed) for
  // other indexes.
  bool set(uint32_t value);

  // The entry that a press of `key` with `modifiers` (1, 2, 4 bits) matches:
  // an enabled entry with the same key whose modifiers equal them, or equal
  // them with the "any" bit added.
  std::optional<size_t> match(uint8_t key, uint8_t modifiers) const;

  const HotkeyEntry& entry(size_t index) const { return entries_[index]; }

 private:
  std::array<HotkeyEntry, kEntries> entries_;
};

}  // namespace zel::remoteview::input
