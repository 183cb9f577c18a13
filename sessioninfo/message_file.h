// The session messages saved as a text file: one line per message, ended by
// a carriage return and a line feed, in list order. Each line carries the
// message's time of day and its kind before its text (at most 256
// characters), so that a saved log reads on its own:
//   14:05:32 [Error] Unable to locate the agent.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zel::sessinfo {

inline constexpr size_t kSavedTextLimit = 256;

// "Information", "Warning", "Error" or "Message" (no kind) for the flags.
std::string_view messageKindName(uint32_t flags);

// "<time> [<kind>] <text>", the text cut to kSavedTextLimit bytes without
// splitting a character.
std::string savedMessageLine(std::string_view timeOfDay, uint32_t flags, std::string_view text);

// The name the save dialog offers: "<address>_<yyyy-mm-dd>_<hh-mm>.txt" of
// the session's address (characters that cannot stand in a file name become
// '_'; "session" without an address) and the local time `now`.
std::string suggestedMessageFileName(std::string_view address, const std::tm& now);

// Creates the file anew (an existing one is replaced and keeps its permission
// bits; an empty list gives an empty file). The lines go first to a
// temporary file created exclusively beside it (never through a link that
// someone left there), which then replaces the target, so a failed write
// never leaves half a file. False when the file could not be written.
bool writeMessageFile(const std::filesystem::path& file, const std::vector<std::string>& lines);

}  // namespace zel::sessinfo
