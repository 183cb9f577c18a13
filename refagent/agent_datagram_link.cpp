#include "refagent/agent_datagram_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace zel::refagent {

namespace {

constexpr size_t kLargestDatagram = 65536;

}  // namespace

AgentDatagramLink::~AgentDatagramLink() {
  stop();
  if (fd_ >= 0) close(fd_);
}

int bindUdp(const std::string& address, uint16_t port, int flags) {
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &sin.sin_addr) != 1) return -1;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | flags, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool AgentDatagramLink::bind(const std::string& address, uint16_t port) {
  if (fd_ >= 0) close(fd_);
  fd_ = bindUdp(address, port, 0);
  return fd_ >= 0;
}

void AgentDatagramLink::start() {
  stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { run(); });
}

void AgentDatagramLink::stop() {
  if (!thread_.joinable()) return;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(stopFd_, &one, sizeof one);
  thread_.join();
  close(stopFd_);
  stopFd_ = -1;
}

void AgentDatagramLink::run() {
  std::vector<uint8_t> buffer(kLargestDatagram);
  while (true) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) return;
    if (!(fds[0].revents & POLLIN)) continue;
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    ssize_t got = recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (got <= 0) continue;
    ++requests_;
    std::vector<uint8_t> request(buffer.begin(), buffer.begin() + got);
    ReplyPlan plan;
    std::vector<uint8_t> answer = answerer_(request, plan);
    if (foreignPending_.load() > 0) {
      --foreignPending_;
      answer = {0x7F, 0x7F, 0, 0};
    } else if (plan.mode == ReplyMode::Late) {
      pollfd stop = {stopFd_, POLLIN, 0};
      if (poll(&stop, 1, static_cast<int>(plan.delay.count())) > 0) return;
    } else if (plan.mode != ReplyMode::Answer) {
      continue;
    }
    sendto(fd_, answer.data(), answer.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from),
           fromSize);
  }
}

}  // namespace zel::refagent
