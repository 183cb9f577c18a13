// "Credentials Required": user name (20 characters), domain (15 characters)
// and a hidden password, centred on the screen, owned by the caller's window.
#pragma once

#include <cstdint>

#include "transport/dialogs/dialogs_api.h"

class QWidget;

namespace zel::transport::dialogs {

// 1 for OK (the form's fields filled), 0 for Cancel.
int32_t askCredentials(QWidget* owner, ZelUiCredentials& form);

}  // namespace zel::transport::dialogs
