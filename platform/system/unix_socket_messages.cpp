#include "platform/system/unix_socket_messages.h"

#include <unistd.h>

#include <cstring>

namespace zel::system {
namespace {

// Descriptors taken in from one message at most; the rest are dropped.
constexpr size_t kMaxDescriptors = 4;

}  // namespace

bool unixSocketAddress(std::string_view path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

bool sendWithDescriptor(int socket, std::span<const uint8_t> bytes, int descriptor,
                        const sockaddr_un* to, int flags) {
  iovec io{const_cast<uint8_t*>(bytes.data()), bytes.size()};
  msghdr header{};
  if (to != nullptr) {
    header.msg_name = const_cast<sockaddr_un*>(to);
    header.msg_namelen = sizeof *to;
  }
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
  return ::sendmsg(socket, &header, flags) == ssize_t(bytes.size());
}

ReceivedMessage receiveWithDescriptor(int socket, std::span<uint8_t> buffer, int flags) {
  ReceivedMessage received;
  iovec io{buffer.data(), buffer.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
  msghdr header{};
  header.msg_iov = &io;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  received.length = ::recvmsg(socket, &header, flags | MSG_CMSG_CLOEXEC);
  if (received.length < 0) return received;
  for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
      if (received.descriptor < 0) {
        received.descriptor = fd;
      } else {
        ::close(fd);
      }
    }
  }
  received.truncated = (header.msg_flags & MSG_TRUNC) != 0;
  return received;
}

}  // namespace zel::system
