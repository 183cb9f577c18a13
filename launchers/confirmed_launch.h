// The path of a launch that another party asked for (a link, a D-Bus
// call): the address is checked, the operator confirms, the viewer starts,
// and a viewer that cannot start gives the error box with text 106.
#pragma once

#include <functional>
#include <string>

#include "launchers/launch_url.h"

namespace zel::launchers {

enum class LaunchOutcome {
  kStarted,     // the viewer runs
  kRefused,     // the address or tool was refused; message says why
  kDeclined,    // the operator did not confirm
  kNotStarted,  // the viewer could not be started (the box was shown)
};

struct LaunchAnswer {
  LaunchOutcome outcome = LaunchOutcome::kRefused;
  std::string message;
};

// Calls `done` once, on the calling thread (which runs the event loop of a
// widget application), after the operator's answer when one is needed.
void launchAfterConfirmation(const LaunchRequest& request,
                             std::function<void(const LaunchAnswer&)> done);

// The link handler: parses `url` and launches it as above. A refused link is
// shown to the operator in the error box. `done` gets the exit code of the
// handler: 0 started, 1 declined or not started, 2 refused.
void openLaunchUrl(std::string_view url, std::function<void(int)> done);

}  // namespace zel::launchers
