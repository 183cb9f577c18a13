// Adding entries to a session's message log: the one routine through which
// zellink's own log lines go (a numbered text, formatted with its arguments)
// and the plain form that LogClientMessage uses.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/texts/format_argument.h"
#include "transport/session_channel.h"

namespace zel::transport {

// A log text holds at most this many characters.
inline constexpr size_t kLogTextLimit = 255;
// A numbered text is taken into at most this many characters before formatting.
inline constexpr size_t kLogPatternLimit = 260;

// Adds `text` (cut at kLogTextLimit) with the caller's tick count. True when
// the proxy answered.
bool addLogEntry(SessionChannel& handle, uint32_t flags, std::string_view text);

// zellink's text `number` (cut at kLogPatternLimit), filled in the printf
// manner with `arguments`.
std::string formatLinkText(uint32_t number,
                           std::initializer_list<texts::FormatArgument> arguments = {});

// Adds zellink's text `number`, filled in the printf manner with `arguments`.
bool logLinkText(SessionChannel& handle, uint32_t flags, uint32_t number,
                 std::initializer_list<texts::FormatArgument> arguments = {});

}  // namespace zel::transport
