// When a delayed start (-T) ends: today at H:M:00.000 local time, or at the
// same time tomorrow when that has passed.
#pragma once

#include <chrono>

#include "viewer/startup_options.h"

namespace zel::viewer {

// How long to wait from `now`; zero when the start time does not wait.
std::chrono::milliseconds delayedStartWait(const StartTime& start,
                                           std::chrono::system_clock::time_point now);

}  // namespace zel::viewer
