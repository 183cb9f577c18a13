// Connecting a TCP socket to an agent within a time limit.
#pragma once

#include <cstdint>

#include "shared/client_address.h"

namespace zel::proxy {

struct TcpConnectResult {
  int fd = -1;    // the connected socket (non-blocking, no-delay), or -1
  int error = 0;  // errno of the failure; ETIMEDOUT when the limit passed
};

// Connects to the IP address and port of `address` within `timeoutMs`.
TcpConnectResult connectTcp(const shared::ClientAddress& address, uint32_t timeoutMs);

}  // namespace zel::proxy
