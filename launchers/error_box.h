// Telling the operator that a launch failed: in a process with a widget
// application, a message box (by default "Remote Control Error") owned by the active
// window; otherwise the text on standard error.
#pragma once

#include <string_view>

#include "launchers/launch_texts.h"

namespace zel::launchers {

void showLaunchError(std::string_view text, std::string_view caption = kErrorCaption);

}  // namespace zel::launchers
