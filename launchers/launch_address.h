// Which agent addresses a launcher passes on to the viewer, and the
// viewer's arguments for them.
//
// An address reaches the viewer as an argument of its own ("-a<address>"),
// so it must not be able to add options or reach a shell. Accepted are the
// transport's three text forms, and nothing else:
//
//   address   = ipx / host [ ":" port ]         at most 81 characters
//   ipx       = 8HEXDIG ":" 12HEXDIG [ "#" 1*5DIGIT ]
//   host      = label *( "." label )            dotted IPv4 texts included
//   label     = 1*63( ALPHA / DIGIT / "-" / "_" ), neither first nor last "-"
//   port      = 4DIGIT
//
// A dotted IPv4 text must have parts of 0..255. Refused with a reason: an
// empty text, a longer one, blanks, quotes, shell metacharacters, control
// characters and NULs, a leading '-', and anything the transport would not
// read as an address.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel::launchers {

// The tool the viewer starts with when none is named.
inline constexpr std::string_view kDefaultTool = "remote control";

// Empty when `address` is acceptable; otherwise why it is refused, in one
// plain sentence that names the address safely (control bytes escaped).
std::string addressProblem(std::string_view address);

// How settings name an address: the address in lower case.
std::string addressKey(std::string_view address);

// The canonical name of a tool of the viewer ("remote control", "chat",
// "file transfer", "reboot", "remote execute"), compared without regard to
// case; empty for any other text.
std::string toolName(std::string_view tool);

// The viewer's arguments for a checked address and tool name:
// {"-c\"remote control\"", "-a10.1.2.3"}.
std::vector<std::string> viewerArguments(std::string_view address,
                                         std::string_view tool = kDefaultTool);

// `text` for a message: printable ASCII kept, every other byte as \xNN, cut
// to `limit` bytes with "..." after.
std::string printable(std::string_view text, size_t limit = 100);

}  // namespace zel::launchers
