// The scale mode of the remote view remembered per agent address: 32-bit
// values under the Container key's subkey "Scale", named after the address
// (in lower case, so that the same agent typed differently shares one).
// 0 is fit to the window, other values are scales in eighths (8 is 1:1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/status.h"

namespace zel::viewer {

inline constexpr uint32_t kDefaultScaleMode = 8;

// The mode saved for `address`; kDefaultScaleMode when none (or one the
// viewer does not offer) is saved.
uint32_t loadScaleMode(std::string_view address);
registry::Status saveScaleMode(std::string_view address, uint32_t mode);

}  // namespace zel::viewer
