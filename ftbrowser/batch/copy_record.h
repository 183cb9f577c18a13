// The paths of one entry of a copy list: each folder completed with its
// side's separator and joined with the file name. A field that fills its
// 260 bytes without ending, or a joined path beyond its side's limit, is
// refused whole: never cut down to the name of another file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "ftbrowser/zelfiles.h"

namespace zel::ftbrowser {

// The longest local path (the system's limit less its NUL) and the longest
// remote one (the wire's 260-byte path fields less theirs).
inline constexpr size_t kLocalPathLimit = 4095;
inline constexpr size_t kRemotePathLimit = 259;
// ERROR_FILENAME_EXCED_RANGE: what a refused entry fails with.
inline constexpr int32_t kPathTooLongStatus = 206;

struct CopyPaths {
  std::string source;
  std::string destination;
};

struct CopyPathsResult {
  std::optional<CopyPaths> paths;
  std::string refused;  // the path (or the start of the field) that did not fit
};

CopyPathsResult copyPaths(const ZelCopyRecord& record, bool toRemote, char remoteSeparator);

}  // namespace zel::ftbrowser
