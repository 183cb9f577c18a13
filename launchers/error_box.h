// Telling the operator that a launch failed: in a process with a widget
// application, a message box "Remote Control Error" owned by the active
// window; otherwise the text on standard error.
#pragma once

#include <string_view>

namespace zel::launchers {

void showLaunchError(std::string_view text);

}  // namespace zel::launchers
