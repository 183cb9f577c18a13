// The file the session messages are saved to when the frame closes (the
// save-log path of -c"Save Log:..."):
//   - a path without a file name gets "<first -A address>_<start time>", the
//     start time being the -T text form ("14_30") or else the current local
//     time as "<hour>_<minute><A|P>" in 12-hour form ("2_5P" at 14:05);
//   - a path without an extension gets ".rclog".
// A log never replaces another: when the name is taken, "-2", "-3", ... go
// before the extension, and the file is created exclusively, so two viewers
// that close at once never share one.
#pragma once

#include <ctime>
#include <optional>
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

// Creates `wanted` as an empty file that did not exist (O_EXCL, never
// through a link), or else the first free "<name>-N<extension>"; the name of
// the file created, nullopt when none could be (the folder is missing or not
// writable).
std::optional<std::string> createUniqueFile(const std::string& wanted);

// The whole rule at close: the name from the path, the first address, the
// -T text form or else the local time `now`, made unique and created.
std::optional<std::string> createSessionLogFile(std::string_view saveLogPath,
                                                std::string_view firstAddress,
                                                std::string_view startTimeText, const std::tm& now);

}  // namespace zel::viewer
