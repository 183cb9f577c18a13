// Linux input key codes and the set-1 scan codes a PC keyboard sends for
// them. Codes 1..88 are the set-1 make codes themselves; the keys that come
// after an 0xE0 prefix, Pause (0xE1) and the Japanese keyboard's keys have
// their own entries.
#pragma once

#include <cstdint>
#include <optional>

#include "kbdfilter/keyboard_record.h"

namespace zel::kbd {

struct Set1Key {
  uint16_t makeCode = 0;
  uint16_t prefix = 0;  // 0, kKeyE0 or kKeyE1
};

std::optional<Set1Key> set1FromLinux(uint16_t linuxCode);
// The Linux key code of a set-1 key (0 when there is none).
uint16_t linuxFromSet1(uint16_t makeCode, uint16_t prefix);

}  // namespace zel::kbd
