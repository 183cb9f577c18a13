#include "launchers/exec2_object.h"

#include <string>

#include "launchers/error_box.h"
#include "launchers/launch_address.h"
#include "launchers/launch_texts.h"
#include "launchers/viewer_start.h"

namespace zel::launchers {

int32_t Exec2Object::ExecuteApp(const char*) {
  return kNotImplemented;
}

int32_t Exec2Object::RemoteIP(const char* bstrAddress) {
  if (bstrAddress == nullptr) {
    showLaunchError(addressProblem({}));
    return components::kInvalidArgument;
  }
  const std::string address(bstrAddress);
  if (std::string problem = addressProblem(address); !problem.empty()) {
    showLaunchError(problem);
    return components::kInvalidArgument;
  }
  if (!startViewer(LaunchRequest{address, std::string(kDefaultTool)})) {
    showLaunchError(cannotStartText(address));
    return components::kFail;
  }
  return components::kSuccess;
}

int32_t Exec2Object::RemoteIPX(const char* bstrAddress) {
  IExec2* self = this;
  return self->RemoteIP(bstrAddress);
}

int32_t Exec2Object::RemoteName(const char*) {
  return components::kSuccess;
}

}  // namespace zel::launchers
