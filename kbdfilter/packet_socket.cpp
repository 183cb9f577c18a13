/*
 * Wraps the platform's descriptor-passing socket calls and reads the endpoint path from the
 * environment.
 */
#include "kbdfilter/packet_socket.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/system/unix_socket_messages.h"

namespace zel::kbd {

bool sendPacket(int socket, std::span<const uint8_t> bytes, int descriptor) {
  return system::sendWithDescriptor(socket, bytes, descriptor);
}

std::optional<Packet> receivePacket(int socket, size_t limit, bool wait) {
  Packet packet;
  packet.bytes.resize(limit);
  const system::ReceivedMessage received =
      system::receiveWithDescriptor(socket, packet.bytes, wait ? 0 : MSG_DONTWAIT);
  // A negative length is an error or, without waiting, no packet yet; a descriptor that came
  // anyway is closed so none leaks.
  if (received.length <= 0) {
    // An empty packet is never sent; 0 is the peer's end.
    if (received.descriptor >= 0) ::close(received.descriptor);
    return std::nullopt;
  }
  packet.bytes.resize(size_t(received.length));
  packet.truncated = received.truncated;
  packet.descriptor = received.descriptor;
  return packet;
}

std::string controlEndpointPath() {
  const char* path = std::getenv("ZELKBD_SOCKET");
  // An unset or empty variable falls back to the default path.
  return path != nullptr && *path != '\0' ? path : "/run/zelkbd.sock";
}

}  // namespace zel::kbd
