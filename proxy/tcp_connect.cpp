#include "proxy/tcp_connect.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace zel::proxy {

namespace {

using Clock = std::chrono::steady_clock;

int pendingSocketError(int fd) {
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

}  // namespace

TcpConnectResult connectTcp(const shared::ClientAddress& address, uint32_t timeoutMs) {
  TcpConnectResult result;
  if (!address.isValid() || !address.isIp()) {
    result.error = EAFNOSUPPORT;
    return result;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(address.port());
  shared::Ipv4 ip = address.ipv4();
  std::memcpy(&target.sin_addr.s_addr, ip.data(), ip.size());

  int error = 0;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      error = ETIMEDOUT;
      auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
      while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd wait{fd, POLLOUT, 0};
        int count = poll(&wait, 1, static_cast<int>(left.count()));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
          error = errno;
          break;
        }
        if (count > 0) {
          error = pendingSocketError(fd);
          break;
        }
      }
    }
  }
  if (error != 0) {
    close(fd);
    result.error = error;
    return result;
  }
  result.fd = fd;
  return result;
}

}  // namespace zel::proxy
