// The file filter of the remote program browser: patterns separated by
// ';' with '*' (any run of characters, also none) and '?' (exactly one
// character), fitted to the whole name without regard to case. "*.*"
// stands for every file, with or without a dot, as its "All Files" label
// promises.
#pragma once

#include <string_view>

namespace zel::ftbrowser::window {

// Whether the whole of `name` fits `pattern` (one pattern, no ';').
bool fitsPattern(std::string_view pattern, std::string_view name);
// Whether `name` fits one of the ';'-separated patterns of `filter`; empty
// patterns are skipped, and a filter without any fits nothing.
bool fitsFilter(std::string_view filter, std::string_view name);

}  // namespace zel::ftbrowser::window
