#include "proxy/datagram/datagram_view_link.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/kernel/event.h"
#include "platform/system/tick_count.h"
#include "proxy/datagram/fragmenter.h"
#include "proxy/datagram_request_link.h"
#include "proxy/view_messages.h"
#include "shared/codes.h"
#include "shared/rle_decode.h"

namespace zel::proxy::datagram {

namespace {

using Clock = std::chrono::steady_clock;

// How often a view thread held back by flow control takes acknowledgements.
constexpr uint32_t kStallTickMs = 20;

bool readable(int fd) {
  pollfd waiting{fd, POLLIN, 0};
  return poll(&waiting, 1, 0) > 0;
}

void emptySocket(int fd) {
  uint8_t scratch[kReceiveSize];
  while (recv(fd, scratch, sizeof scratch, MSG_DONTWAIT) >= 0 || errno == EINTR) {
  }
}

}  // namespace

DatagramViewLink::DatagramViewLink(const DatagramLinkParts& parts) : parts_(parts) {
  held_.reserve(kMaxDatagram);
  expanded_.reserve(shared::kRleMaxOutput);
}

DatagramViewLink::~DatagramViewLink() {
  close(false);
}

bool DatagramViewLink::start() {
  fd_ = openDatagramSocket();
  cancelFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  stopEvent_ = kernel::create_event(kernel::EventReset::kManual, false);
  if (fd_ < 0 || cancelFd_ < 0 || wakeFd_ < 0 || stopEvent_ == kernel::kNullHandle) return false;
  std::lock_guard lock(sendLock_);
  return ensureThreadLocked();
}

uint16_t DatagramViewLink::localPort() const {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
  return ntohs(local.sin_port);
}

DatagramCounters DatagramViewLink::counters() const {
  DatagramCounters c;
  c.foreign = counters_.foreign.load();
  c.malformed = counters_.malformed.load();
  c.oversized = reassembly_.oversized();
  c.outOfOrder = counters_.outOfOrder.load();
  c.resent = counters_.resent.load();
  c.stallProbes = counters_.stallProbes.load();
  c.heldBack = counters_.heldBack.load();
  return c;
}

void DatagramViewLink::close(bool) {
  {
    std::lock_guard lock(sendLock_);
    if (fd_ >= 0 && running_.load() && connected()) {
      for (int attempt = 0; attempt < kDisconnectTries && connected(); ++attempt) {
        sendControlDatagram(type::kEnd);
        waitForState(false, parts_.timings.answerMs);
      }
    }
  }
  stopThread();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (stopEvent_ != kernel::kNullHandle) kernel::close_handle(stopEvent_);
  stopEvent_ = kernel::kNullHandle;
  if (wakeFd_ >= 0) ::close(wakeFd_);
  wakeFd_ = -1;
  if (cancelFd_ >= 0) ::close(cancelFd_);
  cancelFd_ = -1;
}

void DatagramViewLink::stopThread() {
  if (!thread_.joinable()) return;
  stopping_.store(true);
  uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(cancelFd_, &one, sizeof one);
  kernel::set_event(stopEvent_);
  thread_.join();
}

// ---- Sending (main thread) ----

int32_t DatagramViewLink::send(std::span<const uint8_t> body) {
  if (body.empty() || body.size() > shared::kMaxMessageSize) return -1;
  std::lock_guard lock(sendLock_);
  if (fd_ < 0) return -1;
  if (!connected() && !connectLocked()) return -1;
  return sendMessageLocked(body);
}

bool DatagramViewLink::sendControl(uint8_t code) {
  return send(std::span<const uint8_t>(&code, 1)) == 1;
}

bool DatagramViewLink::ensureThreadLocked() {
  if (running_.load()) return true;
  if (thread_.joinable()) thread_.join();  // it has ended by itself
  // Fresh counters, an empty socket and no notifications pending.
  {
    std::lock_guard lock(windowLock_);
    window_.restart();
  }
  receive_.restart();
  reassembly_.clear();
  probes_ = 0;
  lastInOrder_.store(kNoSequence);
  state_.store(link_state::kNotConnected);
  emptySocket(fd_);
  stopping_.store(false);
  running_.store(true);
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    running_.store(false);
    return false;
  }
  return true;
}

bool DatagramViewLink::connectLocked() {
  if (!ensureThreadLocked()) return false;
  for (int attempt = 0; attempt < kConnectTries && !connected(); ++attempt) {
    sendControlDatagram(type::kConnect);
    waitForState(true, parts_.timings.answerMs);
  }
  if (!connected()) return false;
  // After each connect the agent learns again whether the view is wanted and
  // who the console is.
  if (!parts_.host->remoteViewOpen()) {
    const uint8_t pause = view_control::kPause;
    if (sendMessageLocked(std::span<const uint8_t>(&pause, 1)) != 1) return false;
    paused_.store(true);
  }
  const std::vector<uint8_t> announcement = consoleNameAnnouncement(parts_.consoleName);
  return sendMessageLocked(announcement) == static_cast<int32_t>(announcement.size());
}

bool DatagramViewLink::waitForState(bool wantConnected, uint32_t timeoutMs) {
  std::unique_lock lock(windowLock_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return connected() == wantConnected || !running_.load(); });
}

int32_t DatagramViewLink::sendMessageLocked(std::span<const uint8_t> body) {
  const shared::SessionArea& area = *parts_.area;
  bool sealed = false;
  if (area.securityType == shared::security_type::kNtAuthentication &&
      area.encryptionEnabled != 0) {
    const BodySealer::State sealing =
        parts_.sealer != nullptr ? parts_.sealer->state() : BodySealer::State::kNoContexts;
    // Nothing goes out in the clear that must be sealed.
    if (sealing == BodySealer::State::kNoContexts) return -1;
    sealed = sealing == BodySealer::State::kSealing;
  }
  for (const FragmentPlan& plan : planFragments(body.size(), sealed)) {
    std::span<const uint8_t> fragment = body.subspan(plan.offset, plan.length);
    std::optional<std::vector<uint8_t>> protectedFragment;
    if (sealed) {
      // The fragment and its signature; the flags do not tell the agent.
      protectedFragment = parts_.sealer->seal(fragment);
      if (!protectedFragment || protectedFragment->size() > kMaxFragment) return -1;
      fragment = *protectedFragment;
    }
    std::optional<size_t> slot = acquireSlot();
    if (!slot) return -1;
    std::span<const uint8_t> datagram;
    bool first = false;
    {
      std::lock_guard lock(windowLock_);
      datagram = window_.fill(*slot, lastInOrder_.load(), plan.flags, fragment);
      first = window_.unacknowledged() == 1;
    }
    if (first) {
      // The view thread may be sleeping a whole probe time on an idle link;
      // should this datagram or its acknowledgement be lost, it must send it
      // again after the first retransmission time.
      uint64_t one = 1;
      [[maybe_unused]] ssize_t written = write(wakeFd_, &one, sizeof one);
    }
    // The slot keeps its bytes until this thread takes it again, so an
    // acknowledgement that frees it meanwhile changes nothing here.
    if (!sendDatagram(datagram)) return -1;
  }
  return static_cast<int32_t>(body.size());
}

std::optional<size_t> DatagramViewLink::acquireSlot() {
  const auto begun = Clock::now();
  const auto limit = begun + std::chrono::milliseconds(parts_.timings.slotLimitMs);
  std::unique_lock lock(windowLock_);
  // The view thread resends what is due; so does this wait, should the view
  // thread be held by a session that does not take its messages.
  for (int period = 0; period < kSlotPeriods; ++period) {
    const auto periodEnd = Clock::now() + std::chrono::milliseconds(parts_.timings.resendMs);
    while (true) {
      if (!running_.load() || stopping_.load()) return std::nullopt;
      if (std::optional<size_t> slot = window_.take()) return slot;
      const auto now = Clock::now();
      if (now >= limit) return std::nullopt;
      const SendWindow::TimePoint due = resendDueLocked(now);
      if (now >= periodEnd) break;
      changed_.wait_until(lock, std::min({periodEnd, limit, due}));
    }
  }
  return std::nullopt;
}

bool DatagramViewLink::sendDatagram(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return false;
  while (true) {
    ssize_t sent =
        sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&parts_.viewEndpoint), sizeof parts_.viewEndpoint);
    if (sent < 0 && errno == EINTR) continue;
    return sent == static_cast<ssize_t>(bytes.size());
  }
}

void DatagramViewLink::sendControlDatagram(uint8_t kind) {
  sendDatagram(controlDatagram(kind, lastInOrder_.load()));
}

SendWindow::ResendTimes DatagramViewLink::resendTimes() const {
  SendWindow::ResendTimes times;
  times.first = std::chrono::milliseconds(parts_.timings.resendMs);
  // Never 0: a resend due at once again would spin.
  times.floor = std::chrono::milliseconds(std::max<uint32_t>(parts_.timings.resendFloorMs, 1));
  return times;
}

SendWindow::TimePoint DatagramViewLink::resendDueLocked(SendWindow::TimePoint now) {
  const SendWindow::ResendTimes times = resendTimes();
  const SendWindow::Resend due = window_.takeDue(now, times);
  for (size_t slot : due.slots) {
    std::span<const uint8_t> bytes = window_.resend(slot, lastInOrder_.load(), now);
    if (!bytes.empty() && sendDatagram(bytes)) counters_.resent.fetch_add(1);
  }
  // Its answer shows where the agent stands: a gap it could not report (the
  // report lost, or no later datagram to make one) is found in a round trip.
  if (due.probe && sendDatagram(controlDatagram(type::kProbe, lastInOrder_.load())))
    counters_.stallProbes.fetch_add(1);
  const SendWindow::ResendDue next = window_.nextResend(times);
  return next.kind == SendWindow::ResendKind::kNone ? SendWindow::TimePoint::max() : next.at;
}

void DatagramViewLink::acknowledge(uint8_t ack, bool record) {
  std::lock_guard lock(windowLock_);
  if (window_.acknowledge(ack, record) > 0) changed_.notify_all();
}

int DatagramViewLink::resendIfDue() {
  std::lock_guard lock(windowLock_);
  // The last datagrams of a message have no later ones whose gap the agent
  // could report: without this they would wait for the next message.
  const auto now = Clock::now();
  const SendWindow::TimePoint due = resendDueLocked(now);
  if (due == SendWindow::TimePoint::max()) return static_cast<int>(parts_.timings.probeMs);
  // Rounded up, so that the wait does not end just before the time.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now);
  return static_cast<int>(std::clamp<int64_t>(left.count(), 1, parts_.timings.probeMs));
}

void DatagramViewLink::setState(uint8_t state) {
  {
    std::lock_guard lock(windowLock_);
    state_.store(state);
  }
  changed_.notify_all();
}

// ---- Receiving (view thread) ----

void DatagramViewLink::run() {
  std::vector<uint8_t> buffer(kReceiveSize);
  auto quietSince = Clock::now();
  auto lookedAt = quietSince;
  while (true) {
    if (receive_.takeNext(held_)) {
      if (!handle(held_)) break;
      continue;
    }
    // What the socket holds goes first: the answer that makes a resend
    // needless may be right there. A socket that never runs dry (a flood)
    // still has the timers looked at once per shortest answer time.
    int waitMs = 0;
    const bool pending = readable(fd_);
    if (!pending ||
        Clock::now() - lookedAt >= std::chrono::milliseconds(parts_.timings.resendFloorMs)) {
      lookedAt = Clock::now();
      waitMs = resendIfDue();
    }
    if (pending) waitMs = 0;
    pollfd fds[3] = {{fd_, POLLIN, 0}, {cancelFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int ready = poll(fds, 3, waitMs);
    if (stopping_.load() || (fds[1].revents & POLLIN)) return;
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].revents & POLLIN) {
      uint64_t count = 0;
      [[maybe_unused]] ssize_t got = read(wakeFd_, &count, sizeof count);
      if (!(fds[0].revents & POLLIN)) continue;
    }
    if (ready == 0) {
      // Probes count quiet probe times only.
      if (Clock::now() - quietSince < std::chrono::milliseconds(parts_.timings.probeMs)) continue;
      quietSince = Clock::now();
      if (!connected()) continue;
      if (probes_ >= kProbeLimit) break;
      std::array<uint8_t, kHeaderSize> probe =
          controlDatagram(type::kProbe, receive_.lastInOrder());
      if (!sendDatagram(probe)) break;
      ++probes_;
      continue;
    }
    const ssize_t got = receiveOne(buffer);
    if (got < 0) break;
    if (got == 0) continue;
    quietSince = Clock::now();
    if (!handle(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(got)))) break;
  }
  if (stopping_.load()) return;
  loseLink();
}

ssize_t DatagramViewLink::receiveOne(std::vector<uint8_t>& buffer) {
  sockaddr_in from{};
  socklen_t fromSize = sizeof from;
  const ssize_t got = recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &fromSize);
  if (got < 0) {
    // The agent's port closed for now is not a fault of this link.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNREFUSED)
      return 0;
    parts_.log->add(shared::message_flags::kInformation,
                    parts_.texts->format(text_id::kReceiveFailed, {errno}));
    return -1;
  }
  if (from.sin_addr.s_addr != parts_.viewEndpoint.sin_addr.s_addr ||
      from.sin_port != parts_.viewEndpoint.sin_port) {
    counters_.foreign.fetch_add(1);
    return 0;
  }
  // An empty datagram is skipped as well.
  if (got > 0) probes_ = 0;
  return got;
}

void DatagramViewLink::takeControlWhileHeld() {
  pumped_.resize(kReceiveSize);
  while (!stopping_.load()) {
    const ssize_t got = receiveOne(pumped_);
    if (got <= 0) {
      // Nothing more now (a receive error shows again in the main loop).
      pollfd readable{fd_, POLLIN, 0};
      if (got < 0 || poll(&readable, 1, 0) <= 0) return;
      continue;
    }
    std::span<const uint8_t> bytes(pumped_.data(), static_cast<size_t>(got));
    if (bytes[0] == type::kData) {
      counters_.heldBack.fetch_add(1);
      continue;
    }
    handle(bytes);
  }
  resendIfDue();
}

void DatagramViewLink::loseLink() {
  // The link is down before any tool hears of it: a tool that reads the -1
  // and sends at once must find it not connected, so that its send connects
  // again instead of putting data on a link the agent may have given up.
  {
    std::lock_guard lock(windowLock_);
    window_.freeAll();
    state_.store(link_state::kNotConnected);
    running_.store(false);
  }
  changed_.notify_all();
  parts_.log->add(shared::message_flags::kWarning,
                  std::string(parts_.texts->text(text_id::kDisconnectedView)));
  parts_.host->viewLinkLost();
}

bool DatagramViewLink::handle(std::span<const uint8_t> bytes) {
  std::optional<Datagram> datagram = decodeDatagram(bytes);
  if (!datagram) {
    counters_.malformed.fetch_add(1);
    return true;
  }
  const uint8_t ack = datagram->header.ack;
  switch (datagram->header.type) {
    case type::kConnected:
      // A late copy of the answer to an earlier connect must not restart a
      // link that carries data already.
      if (connected()) break;
      {
        std::lock_guard lock(windowLock_);
        window_.restart();
      }
      receive_.restart();
      reassembly_.clear();
      lastInOrder_.store(kNoSequence);
      setState(link_state::kConnected);
      break;
    case type::kEnd:
      sendControlDatagram(type::kEndAcknowledged);
      setState(link_state::kNotConnected);
      parts_.host->agentEnded();
      break;
    case type::kDisconnected:
      sendControlDatagram(type::kEndAcknowledged);
      setState(link_state::kNotConnected);
      break;
    case type::kEndAcknowledged:
      setState(link_state::kNotConnected);
      break;
    case type::kData:
      return handleData(*datagram, bytes);
    case type::kAck:
      acknowledge(ack, true);
      break;
    case type::kDuplicateAck: {
      // The agent reports the gap once a later datagram came; the missing
      // one goes again once its answer time has run out, which spares a
      // datagram that was merely overtaken (its answer comes meanwhile).
      acknowledge(ack, false);
      std::lock_guard lock(windowLock_);
      window_.reportGap(ack);
      break;
    }
    case type::kProbe:
      acknowledge(ack, false);
      sendControlDatagram(type::kProbeAnswer);
      break;
    case type::kProbeAnswer: {
      acknowledge(ack, true);
      {
        std::lock_guard lock(windowLock_);
        window_.reportGap(ack);
      }
      setState(link_state::kConnected);
      break;
    }
    case type::kReset: {
      {
        std::lock_guard lock(windowLock_);
        window_.freeAll();
        state_.store(link_state::kReset);
      }
      changed_.notify_all();
      sendControlDatagram(type::kResetAcknowledged);
      parts_.host->viewReset();
      break;
    }
    default:  // the agent's connect, and the console's own answers
      break;
  }
  return true;
}

bool DatagramViewLink::handleData(const Datagram& datagram, std::span<const uint8_t> bytes) {
  const uint8_t sequence = datagram.header.sequence;
  if (!receive_.isNext(sequence)) {
    counters_.outOfOrder.fetch_add(1);
    ReceiveWindow::OutOfOrder verdict = receive_.outOfOrder(bytes, system::tickCount());
    if (verdict.duplicateAck) {
      sendDatagram(controlDatagram(type::kDuplicateAck, *verdict.duplicateAck));
    }
    return true;
  }
  receive_.inOrder(sequence, system::tickCount());
  lastInOrder_.store(sequence);
  sendDatagram(controlDatagram(type::kAck, sequence));
  acknowledge(datagram.header.ack, true);
  return deliverInOrder(datagram);
}

bool DatagramViewLink::deliverInOrder(const Datagram& datagram) {
  const uint8_t flags = datagram.header.flags;
  std::span<const uint8_t> piece = datagram.fragment;
  if (flags & flag::kSealed) {
    std::optional<std::vector<uint8_t>> opened =
        parts_.sealer != nullptr ? parts_.sealer->unseal(piece) : std::nullopt;
    // Sealed fragments are numbered by the agent's context: one that does
    // not unseal leaves every later one out of step.
    if (!opened) return false;
    unsealed_ = std::move(*opened);
    piece = unsealed_;
  }
  if (flags & flag::kCompressed) {
    shared::decodeRle(piece, expanded_);
    piece = expanded_;
  }
  if (reassembly_.add(piece, flags) != Reassembly::Step::kComplete) return true;
  FlowWaitContext flow;
  flow.stopEvent = stopEvent_;
  flow.stallTickMs = kStallTickMs;
  flow.whileStalled = [this] { takeControlWhileHeld(); };
  flow.whileWaiting = flow.whileStalled;
  parts_.host->deliverFromAgent(reassembly_.message(), flow);
  return !stopping_.load();
}

}  // namespace zel::proxy::datagram
