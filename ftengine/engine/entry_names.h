// Names in listings come from the agent, and a host builds local paths from
// them (a folder download writes each listed file under the folder the
// operator chose). A name is handed over only when joining it to a folder
// cannot leave that folder: not empty, not "." or "..", no path separator
// of either kind ('/' or '\'). Search results may name a file below the
// searched folder: they may hold separators, but no part of them may be
// empty, "." or "..", and they may not start with a separator.
#pragma once

#include <string_view>

namespace zel::ftengine {

bool isSafeEntryName(std::string_view name);
bool isSafeRelativePath(std::string_view path);

}  // namespace zel::ftengine
