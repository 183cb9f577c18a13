// Packets with an optional descriptor over a Unix sequenced-packet socket.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zel::kbd {

// Sends one packet, with `descriptor` (which stays the caller's) when >= 0.
bool sendPacket(int socket, std::span<const uint8_t> bytes, int descriptor = -1);

struct Packet {
  std::vector<uint8_t> bytes;
  bool truncated = false;  // longer than the limit: the rest is gone
  int descriptor = -1;     // the first descriptor it carried, now the receiver's
};

// Receives one packet of at most `limit` bytes without waiting when
// `wait` is false; nothing when the peer has gone (or nothing waits).
// Descriptors beyond the first are closed.
std::optional<Packet> receivePacket(int socket, size_t limit, bool wait);

// The path of the control endpoint: $ZELKBD_SOCKET, else /run/zelkbd.sock.
std::string controlEndpointPath();

}  // namespace zel::kbd
