// Diagnostic lines of the clipboard synchroniser and host, on standard error
// with the prefix "zelboard: " (they concern the operator's machine only).
#pragma once

namespace zel::clipboard {

[[gnu::format(printf, 1, 2)]] void clipLog(const char* format, ...);

}  // namespace zel::clipboard
