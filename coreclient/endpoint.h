// Where the core service's web method lives: the core server name from the
// registry ("host" or "host:port", an IPv6 address in brackets) becomes the
// host to connect to, its port and the request path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zel::coreclient {

inline constexpr std::string_view kServicePath =
    "/korvane/Quillary/Core/ssl/remotecontrol/RemoteControlService.asmx";
inline constexpr uint16_t kDefaultPort = 443;
// The name used when no core server is configured: this machine.
inline constexpr std::string_view kLoopbackHost = "localhost";
inline constexpr size_t kServerNameLimit = 256;

struct Endpoint {
  std::string host;  // a name or an address, without brackets
  uint16_t port = kDefaultPort;
  std::string path{kServicePath};

  // The "Host" header's value: the host (bracketed when IPv6) and the port.
  std::string authority() const;
  // The address as the operator reads it: "https://" + authority + path.
  std::string url() const;
};

// The endpoint for a core server name; nothing when the name cannot be one
// (too long, an empty host, a bad port, characters no host name has).
std::optional<Endpoint> endpointFor(std::string_view coreServer);

}  // namespace zel::coreclient
