// What one connect of a handle carries from step to step: the window that
// owns its dialogs, whether failures are logged, and the credentials the
// operator gave for NT authentication or the core service.
#pragma once

#include <cstdint>

#include "shared/records.h"

namespace zel::transport {

// Waits of the transactions of the connect sequence.
inline constexpr uint32_t kConnectStepTimeoutMs = 60000;

// Log flags of the connect sequence's lines.
namespace log_flags {
inline constexpr uint32_t kError = 0x10;
inline constexpr uint32_t kInformation = 0x40;
inline constexpr uint32_t kErrorPopUp = 0x10010;
}  // namespace log_flags

struct ConnectContext {
  void* owner = nullptr;  // the caller's window, or null
  bool quiet = false;     // failures leave no log lines
  shared::CredentialsRecord credentials{};
};

}  // namespace zel::transport
