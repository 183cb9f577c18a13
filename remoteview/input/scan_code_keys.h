// The keys of keyboard-input records, as the keyboard filter delivers them
// (a set-1 make code and the 0xE0 / 0xE1 prefix flags), and the other way:
// the set-1 make code of a virtual key, for loading the filter's hotkey.
#pragma once

#include <cstdint>
#include <optional>

namespace zel::remoteview::input {

struct ScanCodeKey {
  uint8_t virtualKey = 0;
  uint8_t scanCode = 0;    // set-1 make code
  uint8_t prefixScan = 0;  // 0xE0 or 0xE1 when a prefix record goes first, else 0
};

// The virtual key of make code `makeCode` after the prefixes `e0` / `e1`;
// keypad keys give digits while `numLock` is on. Nothing for an unknown key.
std::optional<ScanCodeKey> keyOfScanCode(uint16_t makeCode, bool e0, bool e1, bool numLock);

// The make code of virtual key `virtualKey` on a 105-key keyboard (0 when
// it has none).
uint8_t scanCodeOfVirtualKey(uint8_t virtualKey);

}  // namespace zel::remoteview::input
