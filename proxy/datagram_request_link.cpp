/*
 * Carries request exchanges with an agent over UDP, using a nonblocking socket on a system-chosen
 * port. Each exchange drains stale datagrams, sends the request, then polls the socket and the
 * link's cancel descriptor until one of these ends it: a matching reply, a timeout, an error,
 * cancellation, or too many foreign datagrams.
 */
#include "proxy/datagram_request_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "proxy/datagram_reply.h"
#include "shared/session_area.h"

namespace zel::proxy {

namespace {

using Clock = std::chrono::steady_clock;

// Foreign datagrams an exchange puts up with before it fails.
constexpr int kForeignLimit = 4;

// Discards every queued datagram without blocking until recv fails with anything but an interrupt,
// so a late reply to an earlier request is not taken as this one's answer.
void emptySocket(int fd) {
  uint8_t scratch[shared::kTransactionBufferSize];
  while (recv(fd, scratch, sizeof scratch, MSG_DONTWAIT) >= 0 || errno == EINTR) {
  }
}

}  // namespace

int openDatagramSocket() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // A zeroed address means any local interface and port 0, so the system picks the port.
  sockaddr_in any{};
  any.sin_family = AF_INET;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

sockaddr_in udpEndpoint(const shared::ClientAddress& address) {
  sockaddr_in endpoint{};
  endpoint.sin_family = AF_INET;
  endpoint.sin_port = htons(address.port());
  shared::Ipv4 ip = address.ipv4();
  std::memcpy(&endpoint.sin_addr.s_addr, ip.data(), ip.size());
  return endpoint;
}

DatagramRequestLink::DatagramRequestLink(const RequestLinkParts& parts,
                                         const shared::ClientAddress& agent)
    : RequestLink(parts), agent_(udpEndpoint(agent)) {}

bool DatagramRequestLink::sendRequest(std::span<const uint8_t> request) {
  while (true) {
    ssize_t sent = sendto(parts_.socket, request.data(), request.size(), MSG_NOSIGNAL,
                          reinterpret_cast<const sockaddr*>(&agent_), sizeof agent_);
    if (sent < 0 && errno == EINTR) continue;
    // A short send counts as a failure and is logged with EMSGSIZE, because errno is not set for
    // it.
    if (sent == static_cast<ssize_t>(request.size())) return true;
    logText(text_id::kTnmpSendFailed, sent < 0 ? errno : EMSGSIZE);
    return false;
  }
}

std::optional<size_t> DatagramRequestLink::exchangeWithAgent(std::span<const uint8_t> request,
                                                             std::span<uint8_t> reply,
                                                             int timeoutMs) {
  emptySocket(parts_.socket);
  if (!sendRequest(request)) return std::nullopt;
  int foreign = 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd fds[2] = {{parts_.socket, POLLIN, 0}, {cancelFd(), POLLIN, 0}};
    // A deadline already passed gives a zero timeout, so poll only checks readiness instead of
    // blocking.
    int ready = poll(fds, 2, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    // Cancellation is checked before the timeout and the read, so it wins even while a datagram is
    // waiting.
    if (fds[1].revents & POLLIN) return std::nullopt;
    if (ready == 0) {
      // Nothing in time: logged unless the session is closing.
      if (parts_.area->closing == 0 && !stopping()) logText(text_id::kTnmpReceiveFailed, ETIMEDOUT);
      return std::nullopt;
    }
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    ssize_t got = recvfrom(parts_.socket, reply.data(), reply.size(), MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      // The agent's port is closed: the exchange fails without a log entry.
      if (errno != ECONNREFUSED && errno != ECONNRESET) logText(text_id::kTnmpReceiveFailed, errno);
      return std::nullopt;
    }
    size_t length = static_cast<size_t>(got);
    bool fromAgent =
        from.sin_addr.s_addr == agent_.sin_addr.s_addr && from.sin_port == agent_.sin_port;
    if (fromAgent && answersRequest(request, reply.first(length))) return length;
    // This counts datagrams from other senders and non-matching ones from the agent alike; with a
    // limit of 4, the fourth ends the exchange after three resends.
    if (++foreign >= kForeignLimit) return std::nullopt;
    if (!sendRequest(request)) return std::nullopt;
    // Each resend gets a fresh full timeout, so one exchange can span up to four timeouts.
    deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  }
}

}  // namespace zel::proxy
