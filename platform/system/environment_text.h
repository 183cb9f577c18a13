// Environment references in a text, as paths and command lines write them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zel::system {

// %NAME% and ${NAME} references replaced by the environment's values
// (unknown ones kept as written); nullopt when the result is longer than
// `limit`.
std::optional<std::string> expandEnvironment(std::string_view text, size_t limit);

}  // namespace zel::system
