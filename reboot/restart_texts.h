// The reboot control's texts by number, taken from the catalogue in the
// user's language beside the library when one is installed
// ("<LLL>restart.cat").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zel::reboot {

namespace text_number {
inline constexpr uint32_t kRebootSent = 101;
inline constexpr uint32_t kUserCancelled = 102;
inline constexpr uint32_t kRebooting = 103;
inline constexpr uint32_t kDroppedBytes = 104;
// The dialog's texts, by the number of their control.
inline constexpr uint32_t kDialogTitle = 203;
inline constexpr uint32_t kPromptLabel = 206;
inline constexpr uint32_t kTimeoutLabel = 207;
inline constexpr uint32_t kSaveSettings = 208;
}  // namespace text_number

// The text numbered `number`; empty when neither the catalogue nor the
// built-in table has it. Valid for the life of the process.
std::string_view restartText(uint32_t number);

}  // namespace zel::reboot
