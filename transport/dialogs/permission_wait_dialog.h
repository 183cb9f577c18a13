// The modal "Asking for user's permission..." dialog with its Cancel button:
// its timer drives the caller's polls until they end the wait.
#pragma once

#include <cstdint>

#include "transport/dialogs/dialogs_api.h"

class QWidget;

namespace zel::transport::dialogs {

// The status the wait ended with.
int32_t waitForPermission(QWidget* owner, const ZelUiPermissionWait& wait);

}  // namespace zel::transport::dialogs
