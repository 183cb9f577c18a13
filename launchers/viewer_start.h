// Starting the viewer for a checked request: the program "zelconsole.exe"
// through the shell's open, from the directory its App Paths entry names,
// with the request's arguments as a vector (no shell ever splits them).
#pragma once

#include "launchers/launch_url.h"
#include "platform/process/detached_start.h"

namespace zel::launchers {

inline constexpr std::string_view kViewerProgram = "zelconsole.exe";
// Only this much of the App Paths directory is used.
inline constexpr size_t kDirectoryLimit = 2047;

// Starts the viewer; the request must have passed addressProblem() and
// toolName(). The result says whether it runs and, if not, why.
process::StartResult startViewer(const LaunchRequest& request);

}  // namespace zel::launchers
