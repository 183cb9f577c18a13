#include "kbdfilter/packet_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace zel::kbd {
namespace {

constexpr int kMaxDescriptors = 4;

}  // namespace

bool sendPacket(int socket, std::span<const uint8_t> bytes, int descriptor) {
  iovec io{const_cast<uint8_t*>(bytes.data()), bytes.size()};
  msghdr header{};
  header.msg_iov = &io;
  header.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (descriptor >= 0) {
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&header);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &descriptor, sizeof(int));
  }
  return ::sendmsg(socket, &header, MSG_NOSIGNAL) == ssize_t(bytes.size());
}

std::optional<Packet> receivePacket(int socket, size_t limit, bool wait) {
  Packet packet;
  packet.bytes.resize(limit);
  iovec io{packet.bytes.data(), packet.bytes.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
  msghdr header{};
  header.msg_iov = &io;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  const ssize_t n = ::recvmsg(socket, &header, MSG_CMSG_CLOEXEC | (wait ? 0 : MSG_DONTWAIT));
  for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
      if (packet.descriptor < 0) {
        packet.descriptor = fd;
      } else {
        ::close(fd);
      }
    }
  }
  if (n <= 0) {
    // An empty packet is never sent; 0 is the peer's end.
    if (packet.descriptor >= 0) ::close(packet.descriptor);
    return std::nullopt;
  }
  packet.bytes.resize(size_t(n));
  packet.truncated = (header.msg_flags & MSG_TRUNC) != 0;
  return packet;
}

std::string controlEndpointPath() {
  const char* path = std::getenv("ZELKBD_SOCKET");
  return path != nullptr && *path != '\0' ? path : "/run/zelkbd.sock";
}

}  // namespace zel::kbd
