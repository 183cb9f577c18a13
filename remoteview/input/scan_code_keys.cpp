#include "remoteview/input/scan_code_keys.h"

#include "remoteview/input/key_codes.h"
#include "remoteview/input/key_map.h"

namespace zel::remoteview::input {

std::optional<ScanCodeKey> keyOfScanCode(uint16_t makeCode, bool e0, bool e1, bool numLock) {
  if (makeCode == 0 || makeCode > 0x7F) return std::nullopt;
  const auto scan = uint8_t(makeCode);
  // Pause comes after 0xE1; the same make code alone is Num Lock.
  if (e1) return ScanCodeKey{kVkPause, scan, kScanPausePrefix};
  if (scan == kScanNumLock) return ScanCodeKey{kVkNumLock, scan, 0};
  for (const PhysicalKey& key : physicalKeys()) {
    if (key.scanCode != scan || key.extended != e0) continue;
    uint8_t vk = key.virtualKey;
    if (key.navigationKey != 0 && !numLock) vk = key.navigationKey;
    return ScanCodeKey{vk, scan, uint8_t(e0 ? kScanExtendedPrefix : 0)};
  }
  return std::nullopt;
}

uint8_t scanCodeOfVirtualKey(uint8_t virtualKey) {
  // The modifiers' generic virtual keys are the left-hand keys.
  for (const PhysicalKey& key : physicalKeys()) {
    if (key.virtualKey == virtualKey && !key.extended) return key.scanCode;
  }
  for (const PhysicalKey& key : physicalKeys()) {
    if (key.virtualKey == virtualKey) return key.scanCode;
  }
  return 0;
}

}  // namespace zel::remoteview::input
