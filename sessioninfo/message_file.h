// The session messages saved as a text file: each text (at most 256
// characters) followed by a carriage return and a line feed, in list order.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zel::sessinfo {

inline constexpr size_t kSavedTextLimit = 256;

// Creates the file anew (an existing one is replaced, an empty list gives an
// empty file). The texts go to a file beside it first, which then replaces
// the target, so a failed write never leaves half a file. False when the file
// could not be written.
bool writeMessageFile(const std::filesystem::path& file, const std::vector<std::string>& texts);

}  // namespace zel::sessinfo
