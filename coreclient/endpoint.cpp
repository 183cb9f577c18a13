/*
 * Turns a core server name into an Endpoint and formats it back for the request. endpointFor
 * splits the name into a host and an optional port. A leading bracket marks an IPv6 host whose
 * colons must not be read as the port separator. It checks every host character and the port's
 * range, and an empty name gives the loopback host on the default port. authority puts the
 * brackets back whenever the host holds a colon, so a bracketed name comes out as it went in, and
 * url builds on authority.
 */
#include "coreclient/endpoint.h"

#include <charconv>

namespace zel::coreclient {

namespace {

// Letters, digits and the punctuation of host names and IP addresses; what
// else would end up in the request's "Host" line or confuse the resolver.
bool hostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == ':';
}

std::optional<uint16_t> portOf(std::string_view text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  // Refuses an empty text, anything after the digits such as "443x", a sign, an overflow of
  // unsigned, port 0 and anything above 65535.
  if (text.empty() || error != std::errc() || at != end || value == 0 || value > 65535) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

}  // namespace

std::string Endpoint::authority() const {
  // Only a bracketed name can leave a colon in the host, so a colon means IPv6: host "::1" on port
  // 443 gives "[::1]:443".
  const bool ipv6 = host.find(':') != std::string::npos;
  return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string Endpoint::url() const {
  return "https://" + authority() + path;
}

std::optional<Endpoint> endpointFor(std::string_view coreServer) {
  // The limit applies to the whole name, brackets and port included.
  if (coreServer.size() > kServerNameLimit) return std::nullopt;
  Endpoint endpoint;
  if (coreServer.empty()) {
    endpoint.host = kLoopbackHost;
    return endpoint;
  }
  std::string_view host = coreServer;
  std::string_view port;
  if (coreServer.front() == '[') {
    const size_t close = coreServer.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // "[::1]:8443" gives host "::1" and port "8443"; "[::1]x" and "[::1]:" are refused, and "[]"
    // fails later as an empty host.
    host = coreServer.substr(1, close - 1);
    std::string_view rest = coreServer.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
      if (port.empty()) return std::nullopt;
    }
  } else {
    // "core:8443" gives host "core" and port 8443; "core:" is refused, and "a:b:c" fails because
    // "b:c" is no port.
    const size_t colon = coreServer.find(':');
    if (colon != std::string_view::npos) {
      host = coreServer.substr(0, colon);
      port = coreServer.substr(colon + 1);
      if (port.empty()) return std::nullopt;
    }
    if (host.find(':') != std::string_view::npos) return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  for (char c : host) {
    if (!hostCharacter(c)) return std::nullopt;
  }
  if (!port.empty()) {
    std::optional<uint16_t> number = portOf(port);
    if (!number) return std::nullopt;
    endpoint.port = *number;
  }
  endpoint.host = std::string(host);
  return endpoint;
}

}  // namespace zel::coreclient
