// The file the session messages are saved to when the frame closes (the
// save-log path of -c"Save Log:..."):
//   - a path without a file name gets "<first -A address>_<start time>", the
//     start time being the -T text form ("14_30") or else the current local
//     time as "<hour>_<minute><A|P>" in 12-hour form ("2_5P" at 14:05);
//   - a path without an extension gets ".rclog".
#pragma once

#include <string>
#include <string_view>

namespace zel::viewer {

inline constexpr std::string_view kSessionLogExtension = ".rclog";

// "%d_%d%c" of a local time: hours 13..23 lowered by 12 with 'P', others 'A'.
std::string clockTextForLogName(int hour, int minute);

// The file name the path gives. `clockText` is used when the start time has
// no text form.
std::string sessionLogFileName(std::string_view saveLogPath, std::string_view firstAddress,
                               std::string_view startTimeText, std::string_view clockText);

}  // namespace zel::viewer
