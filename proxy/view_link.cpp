#include "proxy/view_link.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/kernel/event.h"
#include "platform/system/tick_count.h"
#include "proxy/tcp_connect.h"
#include "proxy/view_body.h"
#include "proxy/view_messages.h"
#include "proxy/view_routing.h"
#include "shared/codes.h"
#include "shared/rle_decode.h"
#include "shared/view_frame.h"

namespace zel::proxy {

namespace {

using Clock = std::chrono::steady_clock;

// Agents older than version 3 with this OS type get no name announcement;
// the proxy pauses instead.
constexpr uint16_t kOldAgentVersion = 3;
constexpr auto kOldAgentPause = std::chrono::milliseconds(100);
// How often a view thread that waits for a holder to catch up looks at the
// keep-alive rule.
constexpr uint32_t kStallTickMs = 1000;

int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<int64_t>(left.count(), 0));
}

}  // namespace

TcpViewLink::TcpViewLink(const ViewLinkParts& parts) : parts_(parts) {
  inbound_.resize(kInboundSize);
  body_.reserve(shared::kViewMaxBody);
  expanded_.reserve(shared::kRleMaxOutput);
}

TcpViewLink::~TcpViewLink() {
  close();
}

bool TcpViewLink::open(const shared::ClientAddress& viewAddress) {
  close();
  TcpConnectResult connected = connectTcp(viewAddress, parts_.timings.connectMs);
  if (connected.fd < 0) return false;
  cancelFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  stopEvent_ = kernel::create_event(kernel::EventReset::kManual, false);
  if (cancelFd_ < 0 || stopEvent_ == kernel::kNullHandle) {
    ::close(connected.fd);
    close();
    return false;
  }
  parts_.protection->keyCiphers();
  {
    std::lock_guard lock(sendLock_);
    fd_ = connected.fd;
    prologueSent_ = false;
    broken_ = false;
  }
  {
    std::lock_guard lock(ticksLock_);
    ticks_ = KeepAliveTicks{};
  }
  inboundStart_ = inboundEnd_ = 0;
  stopping_.store(false);
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    close();
    return false;
  }
  return true;
}

void TcpViewLink::close(bool discardUnsent) {
  stopping_.store(true);
  if (thread_.joinable()) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(cancelFd_, &one, sizeof one);
    kernel::set_event(stopEvent_);
    thread_.join();
  }
  std::lock_guard lock(sendLock_);
  if (fd_ >= 0) {
    if (discardUnsent) {
      linger now{1, 0};
      setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    ::close(fd_);
    fd_ = -1;
  }
  if (stopEvent_ != kernel::kNullHandle) kernel::close_handle(stopEvent_);
  stopEvent_ = kernel::kNullHandle;
  if (cancelFd_ >= 0) ::close(cancelFd_);
  cancelFd_ = -1;
}

int32_t TcpViewLink::send(std::span<const uint8_t> body) {
  if (body.empty() || body.size() > shared::kViewMaxBody) return -1;
  std::lock_guard lock(sendLock_);
  if (fd_ < 0 || broken_) return -1;
  if (!sendPrologueLocked() || !sendFrameLocked(body, false)) return -1;
  return static_cast<int32_t>(body.size());
}

bool TcpViewLink::sendControl(uint8_t code) {
  return send(std::span<const uint8_t>(&code, 1)) == 1;
}

bool TcpViewLink::sendPrologueLocked() {
  if (prologueSent_) return true;
  prologueSent_ = true;
  if (!parts_.host->remoteViewOpen()) {
    const uint8_t pause = view_control::kPause;
    if (!sendFrameLocked(std::span<const uint8_t>(&pause, 1), false)) return false;
    paused_.store(true);
  }
  const shared::SessionArea& area = *parts_.area;
  if (area.agentVersion < kOldAgentVersion && area.osType == shared::os_type::kReducedOld) {
    pollfd cancel{cancelFd_, POLLIN, 0};
    poll(&cancel, 1, static_cast<int>(kOldAgentPause.count()));
    return true;
  }
  return sendFrameLocked(consoleNameAnnouncement(parts_.consoleName), false);
}

bool TcpViewLink::sendFrameLocked(std::span<const uint8_t> body, bool keepAlive) {
  uint8_t flags = 0;
  // A body that goes out as it is is sent from where it lies; one that is
  // encrypted is copied first.
  std::span<const uint8_t> out = body;
  if (keepAlive || parts_.protection->changesOutgoing()) {
    sendBody_.assign(body.begin(), body.end());
    if (keepAlive) {
      parts_.protection->protectKeepAlive(sendBody_);
    } else {
      switch (parts_.protection->protect(sendBody_)) {
        case ViewProtection::Outgoing::kPlain:
          break;
        case ViewProtection::Outgoing::kEncrypted:
          flags = shared::view_flags::kEncrypted;
          break;
        case ViewProtection::Outgoing::kFailed:
          return false;
      }
    }
    out = sendBody_;
  }
  // A sealed body may outgrow the length field; it is refused whole.
  if (out.size() > shared::kViewMaxBody) return false;
  auto header = shared::encodeViewHeader(static_cast<uint16_t>(out.size()), flags);

  iovec parts[2] = {{header.data(), header.size()}, {const_cast<uint8_t*>(out.data()), out.size()}};
  size_t total = header.size() + out.size();
  size_t done = 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(parts_.timings.sendMs);
  while (done < total) {
    // Skip what went out already.
    iovec left[2];
    int count = 0;
    size_t skip = done;
    for (const iovec& part : parts) {
      if (skip >= part.iov_len) {
        skip -= part.iov_len;
        continue;
      }
      left[count++] = {static_cast<uint8_t*>(part.iov_base) + skip, part.iov_len - skip};
      skip = 0;
    }
    msghdr message{};
    message.msg_iov = left;
    message.msg_iovlen = static_cast<size_t>(count);
    ssize_t sent = sendmsg(fd_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      done += static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd fds[2] = {{fd_, POLLOUT, 0}, {cancelFd_, POLLIN, 0}};
      int ready = poll(fds, 2, remainingMs(deadline));
      if (ready > 0 && (fds[1].revents & POLLIN) == 0) continue;
      if (ready < 0 && errno == EINTR) continue;
    }
    // An error, the deadline or a stop: the stream is out of step now.
    breakLocked();
    return false;
  }
  connected_.store(true);
  std::lock_guard lock(ticksLock_);
  ticks_.lastSent = system::tickCount();
  if (keepAlive) ticks_.lastKeepAlive = ticks_.lastSent;
  return true;
}

void TcpViewLink::breakLocked() {
  broken_ = true;
  // The view thread sees the connection end and reports the loss.
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
}

void TcpViewLink::run() {
  while (serveFrame()) {
  }
  if (stopping_.load()) return;
  parts_.log->add(shared::message_flags::kWarning,
                  std::string(parts_.texts->text(text_id::kDisconnectedView)));
  parts_.host->viewLinkLost();
}

bool TcpViewLink::applyKeepAlive(bool stalled) {
  if (parts_.area->agentVersion < kKeepAliveAgentVersion) return true;
  uint32_t now = system::tickCount();
  KeepAliveAction action;
  {
    std::lock_guard lock(ticksLock_);
    // While the proxy itself holds the agent back, the agent's silence says
    // nothing about the link.
    if (stalled && ticks_.lastReceived) ticks_.lastReceived = now;
    action = keepAliveAction(now, ticks_, parts_.timings);
  }
  if (action == KeepAliveAction::kDead) return false;
  if (action != KeepAliveAction::kSend) return true;
  std::vector<uint8_t> body = keepAliveBody();
  std::lock_guard lock(sendLock_);
  if (fd_ >= 0 && !broken_ && sendPrologueLocked()) sendFrameLocked(body, true);
  return true;
}

TcpViewLink::ReadStatus TcpViewLink::waitReadable(uint32_t timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {cancelFd_, POLLIN, 0}};
    int ready = poll(fds, 2, remainingMs(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      lastError_ = errno;
      return ReadStatus::kFailed;
    }
    if (fds[1].revents & POLLIN) return ReadStatus::kStopped;
    if (fds[0].revents != 0) return ReadStatus::kOk;
    if (remainingMs(deadline) == 0) return ReadStatus::kTimedOut;
  }
}

size_t TcpViewLink::buffered() const {
  return inboundEnd_ - inboundStart_;
}

TcpViewLink::ReadStatus TcpViewLink::receive(std::span<uint8_t> target, size_t atLeast, size_t& got,
                                             uint32_t waits, std::span<uint8_t> spill) {
  got = 0;
  while (got < atLeast) {
    // Whatever the agent has sent already comes in one call: into `target`,
    // and past its end into `spill`.
    iovec parts[2] = {{target.data() + got, target.size() - got}, {spill.data(), spill.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = spill.empty() ? 1 : 2;
    ssize_t n = recvmsg(fd_, &message, MSG_DONTWAIT);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return ReadStatus::kClosed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      lastError_ = errno;
      return ReadStatus::kFailed;
    }
    ReadStatus woken = waitReadable(parts_.timings.waitMs);
    if (woken == ReadStatus::kTimedOut) {
      if (--waits == 0) {
        lastError_ = ETIMEDOUT;
        return ReadStatus::kTimedOut;
      }
      continue;
    }
    if (woken != ReadStatus::kOk) return woken;
  }
  return ReadStatus::kOk;
}

TcpViewLink::ReadStatus TcpViewLink::fill(size_t size, uint32_t waits) {
  if (buffered() >= size) return ReadStatus::kOk;
  // The bytes of one frame stay together: what is left of a frame moves to
  // the front when the rest would not fit behind it.
  if (buffered() == 0) {
    inboundStart_ = inboundEnd_ = 0;
  } else if (inbound_.size() - inboundStart_ < size) {
    std::memmove(inbound_.data(), inbound_.data() + inboundStart_, buffered());
    inboundEnd_ -= inboundStart_;
    inboundStart_ = 0;
  }
  // A run of frames costs one receive instead of two per frame.
  size_t got = 0;
  ReadStatus read =
      receive(std::span<uint8_t>(inbound_).subspan(inboundEnd_), size - buffered(), got, waits);
  inboundEnd_ += got;
  return read;
}

std::span<uint8_t> TcpViewLink::consume(size_t size) {
  std::span<uint8_t> taken(inbound_.data() + inboundStart_, size);
  inboundStart_ += size;
  return taken;
}

void TcpViewLink::logReceiveFailure(ReadStatus status, int error) {
  // A client closing its handle marks the area; the link's end is expected.
  if (status == ReadStatus::kStopped || status == ReadStatus::kClosed) return;
  if (parts_.area->closing != 0) return;
  parts_.log->add(shared::message_flags::kInformation,
                  parts_.texts->format(text_id::kReceiveFailed, {error}));
}

bool TcpViewLink::serveFrame() {
  ReadStatus woken = buffered() > 0 ? ReadStatus::kOk : waitReadable(parts_.timings.waitMs);
  if (woken == ReadStatus::kTimedOut) {
    return applyKeepAlive(false);
  }
  if (woken != ReadStatus::kOk) {
    logReceiveFailure(woken, lastError_);
    return false;
  }

  ReadStatus read = fill(shared::kViewHeaderSize, parts_.timings.bodyWaits);
  if (read != ReadStatus::kOk) {
    logReceiveFailure(read, lastError_);
    return false;
  }
  {
    std::lock_guard lock(ticksLock_);
    ticks_.lastReceived = system::tickCount();
  }
  if (!applyKeepAlive(false)) return false;
  shared::ViewHeader header = shared::decodeViewHeader(consume(shared::kViewHeaderSize));
  if (header.status != shared::ViewFrameStatus::Ok) {
    parts_.log->add(shared::message_flags::kInformation,
                    std::string(parts_.texts->text(text_id::kInvalidViewHeader)));
    return false;
  }

  FlowWaitContext flow;
  flow.stopEvent = stopEvent_;
  flow.stallTickMs = kStallTickMs;
  flow.whileStalled = [this] { (void)applyKeepAlive(true); };

  const bool plain =
      (header.flags & (shared::view_flags::kEncrypted | shared::view_flags::kCompressed)) == 0;
  if (plain && header.bodyLength > buffered() && header.bodyLength >= kRoutingHeadSize) {
    std::optional<bool> direct = serveBodyDirect(header.bodyLength, flow);
    if (direct) return *direct;
  }

  read = fill(header.bodyLength, parts_.timings.bodyWaits);
  if (read != ReadStatus::kOk) {
    logReceiveFailure(read, lastError_);
    return false;
  }
  std::span<const uint8_t> body = consume(header.bodyLength);
  std::optional<std::span<const uint8_t>> message = body;
  // A plain body is routed from where it was read; the others are opened
  // in a buffer of their own.
  if (!plain) {
    body_.assign(body.begin(), body.end());
    message = openViewBody(header.flags, body_, expanded_, *parts_.protection);
  }
  // A body that does not unseal leaves the stream of sealed bodies out of
  // step for good.
  if (!message) return false;
  if (message->empty()) return true;

  parts_.host->deliverFromAgent(*message, flow);
  return !stopping_.load();
}

std::optional<bool> TcpViewLink::serveBodyDirect(size_t length, const FlowWaitContext& flow) {
  ReadStatus read = fill(kRoutingHeadSize, parts_.timings.bodyWaits);
  if (read != ReadStatus::kOk) {
    logReceiveFailure(read, lastError_);
    return false;
  }
  std::span<const uint8_t> head(inbound_.data() + inboundStart_, kRoutingHeadSize);
  std::optional<PendingMessage> pending = parts_.host->reserveFromAgent(head, flow);
  if (!pending) return stopping_.load() ? std::optional<bool>(false) : std::nullopt;
  // What the read-ahead holds of the body goes first; the rest comes from
  // the socket straight into the node, and what follows it into the emptied
  // read-ahead in the same call.
  uint8_t* node = pending->node->body.get();
  const size_t ahead = std::min(buffered(), length);
  std::memcpy(node, consume(ahead).data(), ahead);
  if (const size_t rest = length - ahead; rest > 0) {
    inboundStart_ = inboundEnd_ = 0;  // the body took all it held
    size_t got = 0;
    read = receive(std::span<uint8_t>(node + ahead, rest), rest, got, parts_.timings.bodyWaits,
                   inbound_);
    inboundEnd_ = got > rest ? got - rest : 0;
    if (read != ReadStatus::kOk) {
      parts_.host->abandonFromAgent(std::move(*pending));
      logReceiveFailure(read, lastError_);
      return false;
    }
  }
  parts_.host->commitFromAgent(std::move(*pending), length, flow);
  return !stopping_.load();
}

}  // namespace zel::proxy
