// The control's texts by number, taken from the catalogue in the user's
// language beside the library when one is installed ("<LLL>stats.cat").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zel::sessinfo {

namespace text_number {
inline constexpr uint32_t kColumnTitle = 101;
inline constexpr uint32_t kCaption = 102;
inline constexpr uint32_t kTextFiles = 103;
inline constexpr uint32_t kNoConnection = 104;
inline constexpr uint32_t kAttempting = 105;
inline constexpr uint32_t kPortIgnored = 106;
inline constexpr uint32_t kMessageDialogTitle = 203;
inline constexpr uint32_t kCloseButton = 204;
inline constexpr uint32_t kClearMessages = 0x8000;
inline constexpr uint32_t kSaveMessages = 0x8001;
}  // namespace text_number

// The text numbered `number`; empty when neither the catalogue nor the
// built-in table has it. Valid for the life of the process.
std::string_view statsText(uint32_t number);

// The text numbered `number` with its "%s" conversions filled from `insert`.
std::string statsText(uint32_t number, std::string_view insert);

}  // namespace zel::sessinfo
