// IPX endpoints on a machine without IPX: the datagrams of an IPX session
// travel in UDP, to the UDP endpoint that the machine's IPX map names for the
// agent's network and node.
//
// The map is the key HKLM "SOFTWARE\Omrex\Korvane\Remote Control\IPX Map":
// each text value is named after an IPX address as the console formats it
// (eight hexadecimal digits of the network, a colon, twelve of the node;
// either letter case) and holds "host" or "host:port" (a dotted IPv4 address
// or a host name; port 1761 when none is given). The agent's request socket
// (0x8138, or the socket the address names) maps to that port, its view
// socket 0x8238 to the port plus one.
//
//   zelreg add 'HKLM\SOFTWARE\Omrex\Korvane\Remote Control\IPX Map'
//       -v 0000ABCD:00C0F0123456 -d 127.0.0.2:1761   (one command line)
#pragma once

#include <netinet/in.h>

#include <optional>
#include <string_view>

#include "shared/client_address.h"

namespace zel::proxy {

using shared::kIpxMapKey;

struct IpxEndpoints {
  sockaddr_in request{};
  sockaddr_in view{};
};

// The endpoints a map value names; nothing when it does not parse or its
// host does not resolve.
std::optional<IpxEndpoints> parseIpxTarget(std::string_view text,
                                           const shared::HostResolver& resolve);

// The endpoints the map gives an IPX address; nothing when it has none.
std::optional<IpxEndpoints> mapIpxAddress(const shared::ClientAddress& address);

}  // namespace zel::proxy
