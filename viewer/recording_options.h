// The session recording options of the viewer, under the Container key's
// subkey "Recording": whether every remote-control session is recorded
// into a folder as soon as it starts, that folder, and the free space below
// which a recording stops.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/registry/status.h"

namespace zel::viewer {

struct RecordingOptions {
  bool recordEverySession = false;  // "Record Every Session"
  std::string folder;               // "Folder"
  uint32_t minFreeMegabytes = 256;  // "Minimum Free MB"
};

inline constexpr uint32_t kMinFreeMegabytesLowest = 16;
inline constexpr uint32_t kMinFreeMegabytesHighest = 1u << 20;

RecordingOptions loadRecordingOptions();
registry::Status saveRecordingOptions(const RecordingOptions& options);

// "<folder>/<address>_<YYYYMMDD-HHMMSS>.zelrec" for a session with `address`
// started at the local time `started`; characters of the address that do
// not belong in a file name become "_".
std::string automaticRecordingName(const std::string& folder, const std::string& address,
                                   const std::tm& started);

}  // namespace zel::viewer
