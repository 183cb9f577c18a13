#include "launchers/viewer_start.h"

#include <optional>
#include <string>

#include "launchers/launch_address.h"
#include "platform/process/app_paths.h"
#include "platform/process/shell_open.h"

namespace zel::launchers {

process::StartResult startViewer(const LaunchRequest& request) {
  std::string directory;
  if (std::optional<process::AppPath> entry = process::findAppPath(kViewerProgram)) {
    directory = entry->directory.substr(0, kDirectoryLimit);
  }
  return process::shellOpen(kViewerProgram, viewerArguments(request.address, request.tool),
                            directory);
}

}  // namespace zel::launchers
