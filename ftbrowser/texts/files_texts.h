// The library's texts by number, from the catalogue in the user's language
// beside the library when one is installed ("<LLL>zelft.cat"), and the
// texts of the engine's and the transport's failures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "transport/zellink.h"

namespace zel::ftbrowser {

namespace text_number {
inline constexpr uint32_t kNoAgent = 8;
inline constexpr uint32_t kCaption = 40058;
inline constexpr uint32_t kNoAgentModule = 40079;
inline constexpr uint32_t kNotResponding = 40100;
inline constexpr uint32_t kTransportInit = 40102;
inline constexpr uint32_t kWriteFailed = 40103;
inline constexpr uint32_t kException = 40104;
inline constexpr uint32_t kTransportFailed = 40105;
inline constexpr uint32_t kOtherFailure = 40106;
inline constexpr uint32_t kNotExecutable = 40107;
inline constexpr uint32_t kAlreadyAccessed = 40110;
inline constexpr uint32_t kNoRights = 40111;
inline constexpr uint32_t kBadAddress = 40114;
inline constexpr uint32_t kClientNotFound = 40115;
inline constexpr uint32_t kSessionExists = 40116;
inline constexpr uint32_t kAgentNotLocated = 40117;
inline constexpr uint32_t kLocalMachine = 40120;
inline constexpr uint32_t kExecuted = 40134;
inline constexpr uint32_t kExecuteFailed = 40137;
inline constexpr uint32_t kTerminated = 40138;
inline constexpr uint32_t kNotSupported = 40150;
inline constexpr uint32_t kSizeMismatch = 40151;
inline constexpr uint32_t kMalformedMessage = 40152;
inline constexpr uint32_t kPathTooLong = 40153;
inline constexpr uint32_t kCopyFailed = 40154;
inline constexpr uint32_t kSystemError = 40155;
}  // namespace text_number

// The text numbered `number`; empty when neither the catalogue nor the
// built-in table has it. Valid for the life of the process.
std::string_view filesText(uint32_t number);

// The module handed to LogClientMessageEx, so the session log takes the
// texts from this library's table.
const ZelTextTable* filesTextTable();

// The text of an engine result (a negative engine code or a positive Win32
// code), without a line end.
std::string engineErrorText(int32_t code);

// The text of a connect failure (GetClientHandleEx, ConnectToClient); empty
// for the codes that show nothing (the user's permission refused or not
// asked in time).
std::string connectErrorText(int32_t code);

}  // namespace zel::ftbrowser
