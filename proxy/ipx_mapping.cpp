/*
 * Turns an IPX client address into UDP request and view endpoints through a registry map. The
 * address's formatted text names a value holding a host with an optional port. That value is
 * parsed and resolved to IPv4, and the view endpoint is derived from the request endpoint.
 */
#include "proxy/ipx_mapping.h"

#include <charconv>
#include <string>

#include "platform/registry/registry.h"
#include "proxy/datagram_request_link.h"

namespace zel::proxy {

std::optional<IpxEndpoints> parseIpxTarget(std::string_view text,
                                           const shared::HostResolver& resolve) {
  // Without a colon, the whole text is the host and the default request port applies; rfind splits
  // the text at its last colon.
  uint32_t port = shared::kDefaultRequestPort;
  std::string_view host = text;
  if (size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    std::string_view digits = text.substr(colon + 1);
    // from_chars must consume every digit, so an empty port, trailing text or zero fails; for
    // example, "h:80x" is rejected.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // The view endpoint is the next port, so the last one cannot be used.
    if (error != std::errc() || end != digits.data() + digits.size() || port == 0 ||
        port >= 0xFFFF) {
      return std::nullopt;
    }
  }
  if (host.empty() || host.size() > shared::kHostNameLimit) return std::nullopt;
  std::optional<shared::Ipv4> ip = resolve(std::string(host));
  if (!ip) return std::nullopt;
  IpxEndpoints endpoints;
  const shared::ClientAddress request = shared::ClientAddress::ip(*ip, static_cast<uint16_t>(port));
  endpoints.request = udpEndpoint(request);
  endpoints.view = udpEndpoint(shared::viewEndpoint(request));
  return endpoints;
}

std::optional<IpxEndpoints> mapIpxAddress(const shared::ClientAddress& address) {
  if (!address.isValid() || !address.isIpx()) return std::nullopt;
  std::optional<registry::Key> map = registry::Key::open(registry::Hive::kLocalMachine, kIpxMapKey);
  if (!map) return std::nullopt;
  std::optional<std::string> target = map->readText(shared::formatClientAddress(address));
  if (!target) return std::nullopt;
  return parseIpxTarget(*target, shared::resolveWithSystem);
}

}  // namespace zel::proxy
