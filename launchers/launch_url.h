// The launcher's URL: how a link on a web page names an agent to open the
// viewer on.
//
//   zel-url = "zel://" address [ "/" ] [ "?" "tool=" tool ]
//
// The scheme is compared without regard to case. The address is
// percent-decoded (an IPX socket is written "%23" for "#"), then must be an
// address launch_address.h accepts. The tool is one of the viewer's tools
// ("remote control", "chat", "file transfer", "reboot", "remote execute"),
// its blanks written "+" or "%20"; without it, "remote control". Refused:
// other schemes, a user, a path or a fragment, any other query parameter,
// a bad percent escape, and URLs longer than 2,048 characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zel::launchers {

inline constexpr std::string_view kUrlScheme = "zel";
inline constexpr size_t kUrlLimit = 2048;

struct LaunchRequest {
  std::string address;
  std::string tool;
};

// What a link or an embedded object asks for, or why it was refused.
struct LaunchParse {
  std::optional<LaunchRequest> request;
  std::string problem;  // empty with a request
};

LaunchParse parseLaunchUrl(std::string_view url);

}  // namespace zel::launchers
