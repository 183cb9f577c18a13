// Messages with a descriptor over Unix sockets: the address of a socket
// path, and one message sent or received with at most one descriptor along
// (SCM_RIGHTS).
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace zel::system {

// The address of the socket at `path`; false when the path is too long.
bool unixSocketAddress(std::string_view path, sockaddr_un& address);

// Sends `bytes` on `socket` (to `to` when not null) with `descriptor`
// along when it is >= 0 (it stays the caller's); true when all went.
bool sendWithDescriptor(int socket, std::span<const uint8_t> bytes, int descriptor,
                        const sockaddr_un* to = nullptr, int flags = MSG_NOSIGNAL);

struct ReceivedMessage {
  ssize_t length = -1;     // recvmsg's result
  int descriptor = -1;     // the first descriptor it carried, now the caller's
  bool truncated = false;  // longer than the buffer: the rest is gone
};

// Receives one message into `buffer`; descriptors beyond the first are
// closed.
ReceivedMessage receiveWithDescriptor(int socket, std::span<uint8_t> buffer, int flags);

}  // namespace zel::system
