// Text as the agent keeps it on its clipboard (format 1): bytes of its code
// page (Windows-1252), lines ended by CR LF, a NUL at the end; locally UTF-8
// with LF line ends.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel::clipboard {

// Characters the code page lacks become '?'.
std::vector<uint8_t> agentTextFromUtf8(std::string_view utf8);
// Stops at the first NUL.
std::string utf8FromAgentText(std::span<const uint8_t> agentText);

}  // namespace zel::clipboard
