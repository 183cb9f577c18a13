#include "launchers/confirmed_launch.h"

#include <utility>

#include "launchers/connect_confirmation.h"
#include "launchers/error_box.h"
#include "launchers/launch_address.h"
#include "launchers/launch_texts.h"
#include "launchers/viewer_start.h"

namespace zel::launchers {

void launchAfterConfirmation(const LaunchRequest& request,
                             std::function<void(const LaunchAnswer&)> done) {
  std::string problem = addressProblem(request.address);
  if (problem.empty() && toolName(request.tool) != request.tool) {
    problem = "\"" + printable(request.tool) + "\" is no tool of the viewer.";
  }
  if (!problem.empty()) {
    done(LaunchAnswer{LaunchOutcome::kRefused, std::move(problem)});
    return;
  }
  ConnectConfirmation::ask(request, [request, done = std::move(done)](bool confirmed) {
    if (!confirmed) {
      done(LaunchAnswer{LaunchOutcome::kDeclined,
                        "The operator did not confirm the connection to " + request.address + "."});
      return;
    }
    if (!startViewer(request)) {
      const std::string text = cannotStartText(request.address);
      showLaunchError(text);
      done(LaunchAnswer{LaunchOutcome::kNotStarted, text});
      return;
    }
    done(LaunchAnswer{LaunchOutcome::kStarted, {}});
  });
}

void openLaunchUrl(std::string_view url, std::function<void(int)> done) {
  LaunchParse parse = parseLaunchUrl(url);
  if (!parse.request) {
    showLaunchError(parse.problem);
    done(2);
    return;
  }
  launchAfterConfirmation(*parse.request, [done = std::move(done)](const LaunchAnswer& answer) {
    done(answer.outcome == LaunchOutcome::kStarted ? 0 : 1);
  });
}

}  // namespace zel::launchers
