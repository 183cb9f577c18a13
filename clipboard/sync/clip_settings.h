// The clipboard's values under HKLM "...\Remote Control\Viewer" (32-bit
// numbers; anything else counts as missing):
//   "Clipboard Transfer Limit": most bytes one transfer may carry in either
//       direction (default 64 MB); larger data is refused.
//   "Clipboard Primary Selection": non-zero also keeps the X11 PRIMARY
//       selection in step (default 0: CLIPBOARD only).
#pragma once

#include <cstdint>

namespace zel::clipboard {

inline constexpr uint32_t kDefaultTransferLimit = 64u * 1024 * 1024;
inline constexpr const char* kTransferLimitValue = "Clipboard Transfer Limit";
inline constexpr const char* kPrimarySelectionValue = "Clipboard Primary Selection";

uint32_t transferLimit();
bool primarySelectionSynced();

}  // namespace zel::clipboard
