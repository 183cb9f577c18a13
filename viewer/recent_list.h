// A most-recently-used list of the toolbar's boxes ("Addresses" of the
// Container key for the address box): at most 10 entries once the viewer has
// changed it, most recent first; kept in the registry as a multi-text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel::viewer {

inline constexpr size_t kRecentListLimit = 10;

// Puts text at the top: an entry equal to it without regard to case moves
// there; otherwise entries from the tenth on are dropped to make room.
void addRecentEntry(std::vector<std::string>& list, std::string_view text);

// The stored list, loaded whole (a longer list written by hand included);
// empty when the value is missing or not a multi-text.
std::vector<std::string> loadRecentList(std::string_view keyPath, std::string_view name);
void saveRecentList(std::string_view keyPath, std::string_view name,
                    const std::vector<std::string>& list);

}  // namespace zel::viewer
