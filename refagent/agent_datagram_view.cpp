#include "refagent/agent_datagram_view.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "refagent/agent_datagram_link.h"

namespace zel::refagent {

namespace {

constexpr size_t kHeader = 4;
constexpr size_t kLargest = 512;
constexpr size_t kPiece = 508;
constexpr size_t kSealedPiece = 492;
constexpr size_t kConsoleLimit = 32768;  // what the console puts together
constexpr size_t kMessageLimit = 65536 + 16;
constexpr size_t kWindow = 4;
constexpr uint8_t kKeptAhead = 8;
constexpr size_t kDeliveryBacklog = 64;
constexpr auto kDuplicateAckQuiet = std::chrono::milliseconds(1000);
constexpr auto kWindowWait = std::chrono::seconds(30);
constexpr auto kIdleWait = std::chrono::seconds(1);
constexpr uint8_t kSecurityNtSealed = 2;

enum : uint8_t {
  kConnect = 1,
  kConnected = 2,
  kEnd = 3,
  kDisconnected = 4,
  kEndAck = 5,
  kData = 6,
  kAck = 7,
  kDuplicateAck = 8,
  kProbe = 9,
  kProbeAnswer = 10,
  kReset = 11,
  kResetAck = 12,
};
enum : uint8_t { kMore = 0x01, kFirst = 0x02, kSealed = 0x04, kCompressed = 0x08 };

uint8_t forward(uint8_t from, uint8_t to) {
  return static_cast<uint8_t>(to - from);
}

bool isHandshake(uint8_t type) {
  return type == kConnect || type == kConnected || type == kEnd || type == kDisconnected ||
         type == kEndAck || type == kReset || type == kResetAck;
}

bool sameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Where run-length tokens may be cut so that no piece passes `most` bytes.
std::vector<std::span<const uint8_t>> cutTokens(std::span<const uint8_t> tokens, size_t most) {
  std::vector<std::span<const uint8_t>> pieces;
  size_t start = 0;
  size_t at = 0;
  while (at < tokens.size()) {
    const uint8_t control = tokens[at];
    const size_t size = control < 0x80 ? size_t{control} + 2 : control < 0xC0 ? 2 : 3;
    const size_t end = std::min(at + size, tokens.size());
    if (end - start > most) {
      pieces.push_back(tokens.subspan(start, at - start));
      start = at;
    }
    at = end;
  }
  if (at > start) pieces.push_back(tokens.subspan(start, at - start));
  return pieces;
}

}  // namespace

AgentDatagramView::AgentDatagramView(Deliver deliver, StateChange changed, AgentSealer* sealer,
                                     std::function<AgentProfile()> profile)
    : deliver_(std::move(deliver)),
      changed_(std::move(changed)),
      sealer_(sealer),
      profile_(std::move(profile)) {}

AgentDatagramView::~AgentDatagramView() {
  stop();
  if (fd_ >= 0) close(fd_);
}

bool AgentDatagramView::bind(const std::string& address, uint16_t port) {
  if (fd_ >= 0) close(fd_);
  fd_ = bindUdp(address, port, SOCK_NONBLOCK);
  return fd_ >= 0;
}

void AgentDatagramView::start() {
  stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }
  thread_ = std::thread([this] { run(); });
  deliverer_ = std::thread([this] { deliverLoop(); });
}

void AgentDatagramView::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(stopFd_, &one, sizeof one);
  thread_.join();
  deliverer_.join();
  close(stopFd_);
  close(wakeFd_);
  stopFd_ = wakeFd_ = -1;
}

void AgentDatagramView::setRetransmitInterval(std::chrono::milliseconds interval) {
  std::lock_guard lock(mutex_);
  retransmit_ = std::max(interval, std::chrono::milliseconds(1));
}

bool AgentDatagramView::connected() const {
  std::lock_guard lock(mutex_);
  return connected_;
}

DatagramViewCounters AgentDatagramView::counters() const {
  std::lock_guard lock(mutex_);
  DatagramViewCounters c = counters_;
  c.connected = connected_;
  return c;
}

bool AgentDatagramView::waitFor(const std::function<bool(const DatagramViewCounters&)>& condition,
                                std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] {
    DatagramViewCounters c = counters_;
    c.connected = connected_;
    return condition(c);
  });
}

bool AgentDatagramView::consoleSeals() const {
  return sealer_ != nullptr && sealer_->sealing() && profile_().securityType == kSecurityNtSealed;
}

// ---- Sending ----

bool AgentDatagramView::sendMessage(std::span<const uint8_t> body, bool tokens) {
  if (body.empty() || (!tokens && body.size() > kConsoleLimit)) return false;
  std::lock_guard sending(sendMutex_);
  const bool sealed = sealer_ != nullptr && sealer_->sealing();
  const size_t most = sealed ? kSealedPiece : kPiece;
  std::vector<std::span<const uint8_t>> pieces;
  if (tokens) {
    pieces = cutTokens(body, most);
  } else {
    for (size_t at = 0; at < body.size(); at += most)
      pieces.push_back(body.subspan(at, std::min(most, body.size() - at)));
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    uint8_t flags =
        (i == 0 ? kFirst : 0) | (i + 1 < pieces.size() ? kMore : 0) | (tokens ? kCompressed : 0);
    std::vector<uint8_t> payload(pieces[i].begin(), pieces[i].end());
    if (sealed) {
      std::optional<std::vector<uint8_t>> closed = sealer_->seal(payload);
      if (!closed) return false;
      payload = std::move(*closed);
      flags |= kSealed;
    }
    std::vector<uint8_t> datagram;
    {
      std::unique_lock lock(mutex_);
      if (!cv_.wait_for(lock, kWindowWait,
                        [&] { return stopping_ || !connected_ || inFlight_.size() < kWindow; })) {
        return false;
      }
      if (stopping_ || !connected_) return false;
      datagram = {kData, nextSequence_, lastInOrder_, flags};
      datagram.insert(datagram.end(), payload.begin(), payload.end());
      const bool first = inFlight_.empty();
      if (first) lastProgress_ = Clock::now();
      inFlight_.push_back({nextSequence_, datagram});
      nextSequence_ = static_cast<uint8_t>(nextSequence_ + 1);
      // The socket thread may be waiting its idle time: it is to time the
      // retransmission of this datagram. Under the lock, while the agent is
      // not stopping, the wake descriptor is still open.
      if (first) wake();
    }
    transmit(std::move(datagram));
  }
  std::lock_guard lock(mutex_);
  ++counters_.messagesSent;
  return true;
}

bool AgentDatagramView::sendReset() {
  std::lock_guard lock(mutex_);
  if (!haveConsole_) return false;
  // The datagrams in flight are given up, as the console gives them up.
  inFlight_.clear();
  cv_.notify_all();
  controlLocked(kReset);
  return true;
}

bool AgentDatagramView::sendEnd() {
  std::lock_guard lock(mutex_);
  if (!haveConsole_) return false;
  controlLocked(kEnd);
  connected_ = false;
  inFlight_.clear();
  cv_.notify_all();
  return true;
}

void AgentDatagramView::controlLocked(uint8_t type, uint8_t ack) {
  const bool carries = type >= kAck && type <= kProbeAnswer;
  if (type == kAck) ++counters_.acksSent;
  if (type == kDuplicateAck) ++counters_.duplicateAcksSent;
  putOutLocked({type, 0, carries ? ack : uint8_t{0}, 0});
}

void AgentDatagramView::transmit(std::vector<uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  putOutLocked(std::move(bytes));
}

void AgentDatagramView::putOutLocked(std::vector<uint8_t> bytes) {
  FaultDecision decision = faults_.decide(true, isHandshake(bytes[0]));
  if (decision.copies == 0) {
    ++counters_.injectedLosses;
    return;
  }
  for (int copy = 0; copy < decision.copies; ++copy) {
    if (decision.delay.count() == 0) {
      sendNow(bytes);
    } else {
      outbound_.put(Clock::now() + decision.delay, bytes);
    }
  }
  if (decision.delay.count() != 0) wake();
}

void AgentDatagramView::sendNow(std::span<const uint8_t> bytes) {
  if (!haveConsole_) return;
  sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL,
         reinterpret_cast<const sockaddr*>(&console_), sizeof console_);
}

void AgentDatagramView::wake() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(wakeFd_, &one, sizeof one);
}

// ---- The socket thread ----

void AgentDatagramView::run() {
  std::vector<uint8_t> buffer(2048);
  while (true) {
    // Woken at the exact time the next delayed datagram is due, so that the
    // injected delays are what they say (a millisecond poll would add up to
    // two to each).
    Clock::time_point wakeAt = Clock::now() + kIdleWait;
    {
      std::lock_guard lock(mutex_);
      for (const DelayLine* line : {&inbound_, &outbound_}) {
        if (std::optional<Clock::time_point> due = line->nextDue()) wakeAt = std::min(wakeAt, *due);
      }
      if (!inFlight_.empty()) wakeAt = std::min(wakeAt, lastProgress_ + retransmit_);
    }
    const auto left = std::max(Clock::duration::zero(), wakeAt - Clock::now());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec timeout = {
        static_cast<time_t>(seconds.count()),
        static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
    pollfd fds[3] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (ppoll(fds, 3, &timeout, nullptr) < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) return;
    if (fds[2].revents & POLLIN) {
      uint64_t count = 0;
      [[maybe_unused]] ssize_t got = read(wakeFd_, &count, sizeof count);
    }
    while (fds[0].revents & POLLIN) {
      sockaddr_in from{};
      socklen_t fromSize = sizeof from;
      const ssize_t got = recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromSize);
      if (got < 0) break;
      std::span<const uint8_t> bytes(buffer.data(), static_cast<size_t>(got));
      const bool handshake = got > 0 && isHandshake(buffer[0]);
      FaultDecision decision = faults_.decide(false, handshake);
      std::lock_guard lock(mutex_);
      if (decision.copies == 0) {
        ++counters_.injectedLosses;
        continue;
      }
      // Only the console that connected is heard, and anyone's connect.
      const bool connect = got > 0 && buffer[0] == kConnect;
      if (!connect && (!haveConsole_ || !sameEndpoint(from, console_))) {
        ++counters_.malformed;
        continue;
      }
      for (int copy = 0; copy < decision.copies; ++copy) {
        if (decision.delay.count() == 0) {
          handleLocked(bytes, from);
        } else {
          inbound_.put(Clock::now() + decision.delay, {bytes.begin(), bytes.end()});
        }
      }
    }
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    for (std::vector<uint8_t>& bytes : inbound_.takeDue(now))
      handleLocked(bytes, console_);
    for (std::vector<uint8_t>& bytes : outbound_.takeDue(now))
      sendNow(bytes);
    if (!inFlight_.empty() && now - lastProgress_ >= retransmit_) resendLocked();
  }
}

void AgentDatagramView::deliverLoop() {
  while (true) {
    std::vector<uint8_t> body;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return stopping_ || !deliveries_.empty(); });
      if (stopping_) return;
      body = std::move(deliveries_.front());
      deliveries_.pop_front();
      ++counters_.messagesReceived;
    }
    cv_.notify_all();
    deliver_(std::move(body));
  }
}

void AgentDatagramView::resetLocked() {
  nextSequence_ = 0;
  inFlight_.clear();
  lastInOrder_ = 0xFF;
  early_.clear();
  assembling_.clear();
  assembly_ = false;
  duplicateAckValue_ = -1;
  outbound_ = DelayLine();
  inbound_ = DelayLine();
}

void AgentDatagramView::handleLocked(std::span<const uint8_t> bytes, const sockaddr_in& from) {
  if (bytes.size() < kHeader || bytes.size() > kLargest) {
    ++counters_.malformed;
    return;
  }
  const uint8_t type = bytes[0];
  const uint8_t ack = bytes[2];
  switch (type) {
    case kConnect: {
      console_ = from;
      haveConsole_ = true;
      resetLocked();
      const bool was = connected_;
      connected_ = true;
      ++counters_.connects;
      controlLocked(kConnected);
      cv_.notify_all();
      if (changed_ && !was) changed_(true);
      break;
    }
    case kEnd:
      controlLocked(kDisconnected);
      ++counters_.disconnects;
      connected_ = false;
      inFlight_.clear();
      cv_.notify_all();
      if (changed_) changed_(false);
      break;
    case kEndAck:
      ++counters_.endAcks;
      cv_.notify_all();
      break;
    case kResetAck:
      ++counters_.resetAcks;
      cv_.notify_all();
      break;
    case kData:
      dataLocked(bytes);
      break;
    case kAck:
      acknowledgeLocked(ack);
      break;
    case kDuplicateAck:
      ++counters_.duplicateAcksReceived;
      acknowledgeLocked(ack);
      resendLocked();
      break;
    case kProbe:
      acknowledgeLocked(ack);
      ++counters_.probesAnswered;
      controlLocked(kProbeAnswer, lastInOrder_);
      break;
    case kProbeAnswer:
      acknowledgeLocked(ack);
      break;
    default:
      ++counters_.malformed;
      break;
  }
}

void AgentDatagramView::acknowledgeLocked(uint8_t ack) {
  const size_t before = inFlight_.size();
  // The acknowledgement covers every datagram up to its number; numbers
  // past it (a late acknowledgement) stay in flight.
  std::erase_if(inFlight_,
                [&](const InFlight& f) { return forward(f.sequence, ack) < kWindow + 1; });
  if (inFlight_.size() != before) {
    lastProgress_ = Clock::now();
    cv_.notify_all();
  }
}

void AgentDatagramView::resendLocked() {
  for (const InFlight& f : inFlight_) {
    std::vector<uint8_t> bytes = f.bytes;
    bytes[2] = lastInOrder_;
    ++counters_.resent;
    putOutLocked(std::move(bytes));
  }
  lastProgress_ = Clock::now();
}

void AgentDatagramView::dataLocked(std::span<const uint8_t> bytes) {
  const uint8_t sequence = bytes[1];
  if (sequence != static_cast<uint8_t>(lastInOrder_ + 1)) {
    ++counters_.dataOutOfOrder;
    const uint8_t distance = forward(lastInOrder_, sequence);
    // At or behind the last one taken (the window is far smaller than half
    // the numbers), or held already: a copy the console need not have sent.
    if (forward(sequence, lastInOrder_) < 128 || early_.contains(sequence)) ++counters_.dataAgain;
    if (distance >= 2 && distance <= kKeptAhead && !early_.contains(sequence)) {
      early_[sequence] = std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    const auto now = Clock::now();
    if (duplicateAckValue_ != lastInOrder_ || now - duplicateAckAt_ > kDuplicateAckQuiet) {
      duplicateAckValue_ = lastInOrder_;
      duplicateAckAt_ = now;
      controlLocked(kDuplicateAck, lastInOrder_);
    }
    return;
  }
  // A console far ahead of the services waits: the datagram is taken later.
  if (deliveries_.size() >= kDeliveryBacklog) return;
  takeInOrderLocked(bytes);
  while (true) {
    auto next = early_.find(static_cast<uint8_t>(lastInOrder_ + 1));
    if (next == early_.end()) break;
    std::vector<uint8_t> held = std::move(next->second);
    early_.erase(next);
    takeInOrderLocked(held);
  }
  std::erase_if(early_, [&](const auto& e) {
    const uint8_t distance = forward(lastInOrder_, e.first);
    return distance == 0 || distance > kKeptAhead;
  });
}

void AgentDatagramView::takeInOrderLocked(std::span<const uint8_t> bytes) {
  const uint8_t sequence = bytes[1];
  const uint8_t flags = bytes[3];
  lastInOrder_ = sequence;
  ++counters_.dataInOrder;
  if (duplicateAckValue_ >= 0 && sequence == static_cast<uint8_t>(duplicateAckValue_ + 1)) {
    duplicateAckValue_ = -1;
  }
  controlLocked(kAck, sequence);
  acknowledgeLocked(bytes[2]);
  std::vector<uint8_t> piece(bytes.begin() + kHeader, bytes.end());
  if ((flags & kSealed) || consoleSeals()) {
    std::optional<std::vector<uint8_t>> opened = sealer_ ? sealer_->unseal(piece) : std::nullopt;
    if (!opened) {
      ++counters_.unsealFailed;
      assembly_ = false;
      return;
    }
    piece = std::move(*opened);
  }
  if (flags & kFirst) {
    assembling_.clear();
    assembly_ = true;
  }
  if (!assembly_) return;
  if (assembling_.size() + piece.size() > kMessageLimit) {
    assembly_ = false;
    return;
  }
  assembling_.insert(assembling_.end(), piece.begin(), piece.end());
  if (flags & kMore) return;
  assembly_ = false;
  deliveries_.push_back(std::move(assembling_));
  assembling_.clear();
  cv_.notify_all();
}

}  // namespace zel::refagent
