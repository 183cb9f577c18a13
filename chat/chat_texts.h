// The chat control's texts by number, taken from the catalogue in the user's
// language beside the library when one is installed ("<LLL>chat.cat").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zel::chat {

namespace text_number {
inline constexpr uint32_t kCaption = 100;
inline constexpr uint32_t kStart = 101;
inline constexpr uint32_t kStop = 102;
inline constexpr uint32_t kTextFiles = 103;
inline constexpr uint32_t kStopWithUnsentText = 104;
inline constexpr uint32_t kLocalPrefix = 105;
inline constexpr uint32_t kRemotePrefix = 106;
inline constexpr uint32_t kInputTooLong = 107;
inline constexpr uint32_t kTranscriptFull = 108;
inline constexpr uint32_t kDroppedBytes = 109;
// The window's other labels, by the number of their button.
inline constexpr uint32_t kSend = 203;
inline constexpr uint32_t kSave = 204;
}  // namespace text_number

// The text numbered `number`; empty when neither the catalogue nor the
// built-in table has it. Valid for the life of the process.
std::string_view chatText(uint32_t number);

// The text numbered `number` with its "%1!s!" insert filled from `insert`.
std::string chatText(uint32_t number, std::string_view insert);

}  // namespace zel::chat
