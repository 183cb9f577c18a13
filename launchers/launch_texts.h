// The launcher's texts by number, from the catalogue in the user's language
// beside the library when one is installed ("<LLL>launch.cat").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zel::launchers {

namespace text_number {
inline constexpr uint32_t kCannotStart = 106;
}  // namespace text_number

// The caption of the launcher's error boxes.
inline constexpr std::string_view kErrorCaption = "Remote Control Error";
// The caption of the operator's confirmation before a link connects.
inline constexpr std::string_view kConfirmCaption = "Open Remote Control";

// Text 106 with the address put in: what the operator reads when the viewer
// could not be started.
std::string cannotStartText(std::string_view address);

}  // namespace zel::launchers
