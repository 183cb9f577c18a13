// The keyboard-input record that the keyboard class returns and the driver
// queues for the viewer: 12 bytes, little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zel::kbd {

inline constexpr uint16_t kKeyBreak = 1;  // a key release
inline constexpr uint16_t kKeyE0 = 2;     // the 0xE0 prefix came first
inline constexpr uint16_t kKeyE1 = 4;     // the 0xE1 prefix came first (Pause)
inline constexpr size_t kRecordSize = 12;

struct KeyboardRecord {
  uint16_t unit = 0;
  uint16_t makeCode = 0;  // set-1 scan code without the release bit
  uint16_t flags = 0;
  uint16_t reserved = 0;
  uint32_t extraInformation = 0;

  bool release() const { return (flags & kKeyBreak) != 0; }
  bool operator==(const KeyboardRecord&) const = default;
};

std::array<uint8_t, kRecordSize> encodeRecord(const KeyboardRecord& record);
// The record at the start of `bytes`, which holds at least 12 bytes.
KeyboardRecord decodeRecord(std::span<const uint8_t> bytes);
// Every whole record of `bytes`; a partial one at the end is left out.
std::vector<KeyboardRecord> decodeRecords(std::span<const uint8_t> bytes);

}  // namespace zel::kbd
