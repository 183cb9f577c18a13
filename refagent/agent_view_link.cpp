/*
 * Runs the agent's side of the view link on one thread: run() polls a stop eventfd, the listening
 * socket and the current connection, accepts a newer connection in place of the older one, and
 * cuts the bytes read into frames whose bodies handleMessage dispatches. Sends may come from any
 * thread. They take sendMutex_, are encrypted with the connection's ciphers or sealed by the
 * sealer, and are written by writeFrameLocked, or go to the datagram link while no TCP connection
 * exists. Counters live under mutex_, and every change notifies changed_ so waitFor re-checks its
 * condition. The connection is a shared_ptr under connectionMutex_, so a sender holding a copy
 * keeps its socket open while dropConnection detaches it.
 */
#include "refagent/agent_view_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "refagent/agent_cipher.h"
#include "refagent/agent_compress.h"
#include "refagent/agent_datagram_view.h"
#include "refagent/agent_wire.h"

namespace zel::refagent {

namespace {

using Clock = std::chrono::steady_clock;

// A header is "RCH0", the body length in bytes 4 and 5 (read back low byte first), the flags in
// byte 6, a zero byte, then "RCHE".
constexpr size_t kHeaderBytes = 12;
// The length field has 16 bits, so no body can exceed 65,535 bytes.
constexpr size_t kMaxBody = 0xFFFF;
constexpr size_t kMaxExpanded = 32768;
constexpr uint8_t kFlagEncrypted = 0x04;
constexpr uint8_t kFlagCompressed = 0x08;
constexpr uint8_t kToolFrame = 11;
constexpr uint8_t kRouted = 0xBD;
constexpr uint8_t kAgentChannel = 4;
constexpr uint16_t kKeepAliveVersion = 0x0800;
// Recording keeps only the newest this many messages; older ones are popped from the front.
constexpr size_t kRecordedMessages = 4096;
// This security type gives each connection its own send and receive ciphers keyed with the
// profile's session key.
constexpr uint8_t kSecuritySessionKey = 6;

// The length is cut to 16 bits here; writeFrameLocked rejects longer bodies before building a
// header.
std::vector<uint8_t> frameHeader(size_t length, uint8_t flags) {
  std::vector<uint8_t> header = {'R', 'C', 'H', '0', 0, 0, flags, 0, 'R', 'C', 'H', 'E'};
  put16(header, 4, static_cast<uint16_t>(length));
  return header;
}

// The body of one routed record: 0xBD, u16 length, channel, then `tail`.
std::vector<uint8_t> routedRecord(int channel, std::span<const uint8_t> tail) {
  // The length counts the whole record, prefix included, capped at 0xFFFF: a 3-byte tail gives
  // length 7. The tail fills the bytes added by the resize.
  std::vector<uint8_t> body = {kRouted, 0, 0, static_cast<uint8_t>(channel)};
  body.resize(body.size() + tail.size());
  std::copy(tail.begin(), tail.end(), body.end() - static_cast<ptrdiff_t>(tail.size()));
  put16(body, 1, static_cast<uint16_t>(std::min<size_t>(body.size(), 0xFFFF)));
  return body;
}

}  // namespace

// The socket is closed only when the last shared_ptr goes, so a sender still holding the
// connection keeps a valid fd after it was dropped; each direction has its own cipher, whose
// stream state advances separately.
struct AgentViewLink::Connection {
  int fd = -1;
  bool rc4 = false;
  std::unique_ptr<AgentCipher> sendCipher;
  std::unique_ptr<AgentCipher> receiveCipher;
  ~Connection() {
    if (fd >= 0) close(fd);
  }
};

AgentViewLink::AgentViewLink(std::function<AgentProfile()> profile, AgentSealer* sealer)
    : profile_(std::move(profile)), sealer_(sealer) {}

AgentViewLink::~AgentViewLink() {
  stop();
  if (listenFd_ >= 0) close(listenFd_);
}

// With `refuse` the port is bound but never listened on, and listening_ stays false, so run()
// never polls it.
bool AgentViewLink::bind(const std::string& address, uint16_t port, bool refuse) {
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &sin.sin_addr) != 1) return false;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 ||
      (!refuse && listen(fd, 4) != 0)) {
    close(fd);
    return false;
  }
  listenFd_ = fd;
  listening_ = !refuse;
  return true;
}

void AgentViewLink::start() {
  // stop() writes this eventfd to wake both run()'s poll and any sender waiting in
  // writeFrameLocked; nothing reads it, so it stays readable.
  stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { run(); });
}

void AgentViewLink::stop() {
  // The reading thread is joined before the connection is dropped and the eventfd closed, so it
  // never uses either after they are gone.
  if (!thread_.joinable()) return;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(stopFd_, &one, sizeof one);
  thread_.join();
  dropConnection(false);
  close(stopFd_);
  stopFd_ = -1;
  // A stopped agent stops listening, so it can be started again on its port.
  if (listenFd_ >= 0) close(listenFd_);
  listenFd_ = -1;
}

// The change runs under mutex_, and the notification happens after the lock is released.
void AgentViewLink::update(const std::function<void(ViewCounters&)>& change) {
  {
    std::lock_guard lock(mutex_);
    change(counters_);
  }
  changed_.notify_all();
}

ViewCounters AgentViewLink::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

std::vector<ViewMessage> AgentViewLink::messages() const {
  std::lock_guard lock(mutex_);
  return {messages_.begin(), messages_.end()};
}

bool AgentViewLink::waitFor(const std::function<bool(const ViewCounters&)>& condition,
                            std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return condition(counters_); });
}

void AgentViewLink::setKeepAliveInterval(std::chrono::milliseconds interval) {
  std::lock_guard lock(mutex_);
  keepAliveInterval_ = interval;
}

void AgentViewLink::setRecording(bool on) {
  std::lock_guard lock(mutex_);
  recording_ = on;
  if (!on) messages_.clear();
}

void AgentViewLink::setChannelService(int channel, ChannelService service) {
  if (channel < 0 || channel > 6) return;
  std::lock_guard lock(mutex_);
  services_[channel] = std::move(service);
}

void AgentViewLink::addChannelObserver(int channel, ChannelService observer) {
  if (channel < 0 || channel > 6 || !observer) return;
  std::lock_guard lock(mutex_);
  observers_[channel].push_back(std::move(observer));
}

void AgentViewLink::run() {
  while (true) {
    std::shared_ptr<Connection> connection = currentConnection();
    // poll ignores an entry whose fd is -1, so a missing listener or connection simply disables
    // its slot.
    pollfd fds[3] = {{stopFd_, POLLIN, 0},
                     {listening_ ? listenFd_ : -1, POLLIN, 0},
                     {connection ? connection->fd : -1, POLLIN, 0}};
    // The timeout wakes the loop when a keep-alive falls due, and after at most a second
    // otherwise.
    int ready = poll(fds, 3, pollTimeoutMs());
    if (ready < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) return;
    if (fds[1].revents & POLLIN) accept();
    // Any event on the connection, a hang-up or error included, leads to a read; a false result
    // (end of stream or a bad frame) drops it.
    if (connection && fds[2].revents != 0 && !readAvailable()) dropConnection(false);
    maybeKeepAlive();
  }
}

void AgentViewLink::accept() {
  int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  auto connection = std::make_shared<Connection>();
  connection->fd = fd;
  // The profile is read once here, so the cipher choice holds for the connection's whole life.
  AgentProfile profile = profile_();
  if (profile.securityType == kSecuritySessionKey) {
    connection->rc4 = true;
    connection->sendCipher = std::make_unique<AgentCipher>(profile.sessionKey);
    connection->receiveCipher = std::make_unique<AgentCipher>(profile.sessionKey);
  }
  // The older connection is dropped first, and its partial frame is discarded by resetting
  // inboundUsed_.
  dropConnection(false);
  inboundUsed_ = 0;
  {
    std::lock_guard lock(connectionMutex_);
    connection_ = connection;
    // The keep-alive interval is counted from the connect.
    lastSent_ = Clock::now();
  }
  update([](ViewCounters& c) {
    ++c.connections;
    c.connected = true;
  });
}

// Connected is cleared even when there is no connection to drop.
void AgentViewLink::dropConnection(bool reset) {
  {
    std::lock_guard lock(mutex_);
    counters_.connected = false;
  }
  changed_.notify_all();
  std::shared_ptr<Connection> current = currentConnection();
  if (!current) return;
  if (reset) {
    // With zero linger, closing the socket aborts the connection instead of ending it in order.
    linger now{1, 0};
    setsockopt(current->fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  }
  // A sender blocked on the connection wakes up.
  shutdown(current->fd, SHUT_RDWR);
  std::lock_guard lock(connectionMutex_);
  // Only the connection that was dropped is detached; one installed meanwhile stays.
  if (connection_ == current) connection_.reset();
}

void AgentViewLink::resetConnection() {
  dropConnection(true);
}

bool AgentViewLink::readAvailable() {
  std::shared_ptr<Connection> connection = currentConnection();
  if (!connection) return true;
  // Read straight behind what is kept of a frame; the buffer holds several
  // of the largest frames.
  if (inbound_.size() < kInboundCapacity) inbound_.resize(kInboundCapacity);
  ssize_t n = recv(connection->fd, inbound_.data() + inboundUsed_, inbound_.size() - inboundUsed_,
                   MSG_DONTWAIT);
  // A read of zero bytes means the console closed the connection.
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  inboundUsed_ += static_cast<size_t>(n);
  size_t at = 0;
  // Frames are taken from `at` on: 20 bytes holding a frame of length 4 consume 16 and keep the
  // last 4 for the next read.
  while (inboundUsed_ - at >= kHeaderBytes) {
    const uint8_t* h = inbound_.data() + at;
    // A broken marker drops the connection; the rest of the buffer is not looked at.
    if (std::memcmp(h, "RCH0", 4) != 0 || std::memcmp(h + 8, "RCHE", 4) != 0) {
      update([](ViewCounters& c) { ++c.badFrames; });
      return false;
    }
    size_t length = static_cast<size_t>(h[4] | (h[5] << 8));
    // An incomplete frame waits for the next read.
    if (inboundUsed_ - at < kHeaderBytes + length) break;
    uint8_t flags = h[6];
    std::vector<uint8_t> body(h + kHeaderBytes, h + kHeaderBytes + length);
    at += kHeaderBytes + length;
    // The cipher must see the bodies in the order they arrived, because its stream state advances
    // with each one.
    if (connection->rc4) {
      // In a session-key session every body of the console is encrypted,
      // its keep-alive too although that one goes out unmarked.
      connection->receiveCipher->apply(body);
    } else if (flags & kFlagEncrypted) {
      // Without a sealer an encrypted body cannot be opened; that counts as an unseal failure and
      // drops the connection.
      std::optional<std::vector<uint8_t>> opened =
          sealer_ != nullptr ? sealer_->unseal(body) : std::nullopt;
      if (!opened) {
        update([](ViewCounters& c) { ++c.unsealFailed; });
        return false;
      }
      body = std::move(*opened);
    }
    update([](ViewCounters& c) { ++c.framesReceived; });
    handleMessage(flags, std::move(body));
  }
  // The unfinished frame moves to the front of the buffer.
  std::memmove(inbound_.data(), inbound_.data() + at, inboundUsed_ - at);
  inboundUsed_ -= at;
  return true;
}

// Datagram bodies come already assembled and carry no flags.
void AgentViewLink::receiveFromDatagrams(std::vector<uint8_t> body) {
  update([](ViewCounters& c) { ++c.framesReceived; });
  handleMessage(0, std::move(body));
}

void AgentViewLink::datagramsConnected(bool connected) {
  update([connected](ViewCounters& c) {
    if (connected) ++c.connections;
    c.connected = connected;
  });
}

void AgentViewLink::handleMessage(uint8_t flags, std::vector<uint8_t> body) {
  // A single byte 3, 6 or 7 is a transport control (end, pause, resume), counted and kept in
  // controlOrder instead of being dispatched.
  if (body.size() == 1 && (body[0] == 3 || body[0] == 6 || body[0] == 7)) {
    uint8_t code = body[0];
    update([code](ViewCounters& c) {
      c.controlOrder.push_back(code);
      if (code == 3) ++c.ends;
      if (code == 6) ++c.pauses;
      if (code == 7) ++c.resumes;
    });
    return;
  }
  // A tool frame (first byte 11) on channel 4 carries its sub-code in byte 4.
  if (body.size() >= 5 && body[0] == kToolFrame && body[3] == kAgentChannel) {
    if (body[4] == 1) {
      std::string name;
      // The name starts at byte 6 and runs to a zero byte or the end of the body; byte 5 is
      // skipped.
      for (size_t i = 6; i < body.size() && body[i] != 0; ++i)
        name.push_back(static_cast<char>(body[i]));
      update([&](ViewCounters& c) {
        c.consoleName = name;
        c.controlOrder.push_back('N');
      });
      return;
    }
    // Only a 5-byte body with sub-code 2 is a keep-alive; other channel-4 bodies go on to the
    // channel's service.
    if (body[4] == 2 && body.size() == 5) {
      update([](ViewCounters& c) { ++c.keepAlivesReceived; });
      return;
    }
  }
  ViewMessage message;
  // Only a tool frame naming channel 0 to 6 selects a channel; every other body goes to channel 0.
  message.channel = body.size() >= 4 && body[0] == kToolFrame && body[3] <= 6 ? body[3] : 0;
  message.flags = flags;
  message.body = std::move(body);
  ChannelService service;
  std::vector<ChannelService> observers;
  {
    std::lock_guard lock(mutex_);
    ++counters_.messages;
    counters_.messageBytes += message.body.size();
    // Service and observers are copied under the lock and called after it is released, so a
    // handler may send or register without deadlocking on mutex_.
    service = services_[message.channel];
    observers = observers_[message.channel];
    if (recording_) {
      messages_.push_back(message);
      if (messages_.size() > kRecordedMessages) messages_.pop_front();
    }
  }
  changed_.notify_all();
  if (service) service(message, *this);
  for (const ChannelService& observer : observers)
    observer(message, *this);
}

// With a 10-second interval and 9.5 seconds since the last send, due is 500 and the poll waits 501
// ms; an overdue keep-alive clamps to 0, and the added millisecond offsets the rounding down.
int AgentViewLink::pollTimeoutMs() {
  constexpr int kIdleMs = 1000;
  std::chrono::milliseconds interval;
  {
    std::lock_guard lock(mutex_);
    interval = keepAliveInterval_;
  }
  // Agents older than version 0x0800 send no keep-alive.
  if (interval.count() <= 0 || profile_().version < kKeepAliveVersion) return kIdleMs;
  std::lock_guard lock(connectionMutex_);
  if (!connection_) return kIdleMs;
  auto due =
      std::chrono::duration_cast<std::chrono::milliseconds>(lastSent_ + interval - Clock::now());
  return static_cast<int>(std::clamp<int64_t>(due.count() + 1, 0, kIdleMs));
}

void AgentViewLink::maybeKeepAlive() {
  std::chrono::milliseconds interval;
  {
    std::lock_guard lock(mutex_);
    interval = keepAliveInterval_;
  }
  if (interval.count() <= 0 || profile_().version < kKeepAliveVersion) return;
  {
    std::lock_guard lock(connectionMutex_);
    if (!connection_ || Clock::now() - lastSent_ < interval) return;
  }
  // A send in progress counts as activity (it may be held back by the console
  // for long); never wait for it here, look again an interval later.
  std::unique_lock busy(sendMutex_, std::try_to_lock);
  if (!busy.owns_lock()) {
    std::lock_guard lock(connectionMutex_);
    lastSent_ = Clock::now();
    return;
  }
  // sendFrame takes the send mutex itself; a send that takes it in between only delays the
  // keep-alive.
  busy.unlock();
  // Channel 4 with a sub-code the console drops.
  if (sendFrame(routedRecord(kAgentChannel, std::vector<uint8_t>{2}), 0)) {
    update([](ViewCounters& c) { ++c.keepAlivesSent; });
  }
}

std::shared_ptr<AgentViewLink::Connection> AgentViewLink::currentConnection() const {
  std::lock_guard lock(connectionMutex_);
  return connection_;
}

// Encrypting under the send mutex keeps the cipher's stream order the same as the order on the
// wire; with `protect` false the body goes out as given.
bool AgentViewLink::sendFrame(std::vector<uint8_t> body, uint8_t flags, bool protect) {
  std::lock_guard lock(sendMutex_);
  std::shared_ptr<Connection> connection = currentConnection();
  if (!connection && datagrams_ != nullptr) {
    // The datagram link seals each fragment itself.
    if (!datagrams_->sendMessage(body, (flags & kFlagCompressed) != 0)) return false;
    update([](ViewCounters& c) { ++c.framesSent; });
    return true;
  }
  if (!connection) return false;
  if (!protect) {
    // Sent as given.
  } else if (connection->rc4) {
    connection->sendCipher->apply(body);
    flags |= kFlagEncrypted;
  } else if (sealer_ != nullptr && sealer_->sealing()) {
    std::optional<std::vector<uint8_t>> sealed = sealer_->seal(body);
    if (!sealed) return false;
    body = std::move(*sealed);
    flags |= kFlagEncrypted;
  }
  return writeFrameLocked(*connection, flags, body, {});
}

// A body over 65,535 bytes fails before anything is written. After a partial send the pieces
// already written are skipped: with 12 + 4 + 100 bytes and 14 done, the next write starts at byte
// 2 of `first`.
bool AgentViewLink::writeFrameLocked(Connection& connection, uint8_t flags,
                                     std::span<const uint8_t> first,
                                     std::span<const uint8_t> second) {
  const size_t bodySize = first.size() + second.size();
  if (bodySize > kMaxBody) return false;
  std::vector<uint8_t> header = frameHeader(bodySize, flags);
  // The header and the body's pieces go out together without being joined.
  const std::span<const uint8_t> pieces[3] = {header, first, second};
  const size_t total = header.size() + bodySize;
  size_t done = 0;
  while (done < total) {
    iovec parts[3];
    size_t count = 0;
    size_t skip = done;
    for (std::span<const uint8_t> piece : pieces) {
      if (skip >= piece.size()) {
        skip -= piece.size();
        continue;
      }
      parts[count++] = {const_cast<uint8_t*>(piece.data() + skip), piece.size() - skip};
      skip = 0;
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = count;
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; not blocking lets the wait below also
    // watch the stop eventfd.
    ssize_t n = ::sendmsg(connection.fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd fds[2] = {{connection.fd, POLLOUT, 0}, {stopFd_, POLLIN, 0}};
      // The wait has no timeout; stop() ends it, and a dropped connection makes the socket report
      // an error or hang-up so the next sendmsg fails.
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return false;
      if (fds[1].revents & POLLIN) return false;
      continue;
    }
    // A send of zero bytes or any other error fails the frame.
    return false;
  }
  {
    std::lock_guard lastLock(connectionMutex_);
    // The keep-alive clock restarts only after the whole frame went out.
    lastSent_ = Clock::now();
  }
  update([](ViewCounters& c) { ++c.framesSent; });
  return true;
}

bool AgentViewLink::send(std::span<const uint8_t> body, ViewSendMode mode) {
  return sendBody(std::vector<uint8_t>(body.begin(), body.end()), mode);
}

bool AgentViewLink::sendBody(std::vector<uint8_t> body, ViewSendMode mode) {
  if (body.empty()) return false;
  if (mode == ViewSendMode::kTokens) return sendFrame(std::move(body), kFlagCompressed);
  if (mode == ViewSendMode::kCompressed) {
    // Bodies over 32,768 bytes are refused before compressing.
    if (body.size() > kMaxExpanded) return false;
    return sendFrame(compressRuns(body), kFlagCompressed);
  }
  return sendFrame(std::move(body), 0);
}

bool AgentViewLink::sendToChannel(int channel, std::span<const uint8_t> payload,
                                  ViewSendMode mode) {
  // The copy-free path applies only to plain bodies with no datagram link and neither cipher nor
  // sealing; otherwise the lock is released and the copying path below takes it again.
  if (mode == ViewSendMode::kPlain && datagrams_ == nullptr) {
    // A body that goes out as it is needs no copy: its routing prefix is
    // sent ahead of the caller's bytes.
    std::lock_guard lock(sendMutex_);
    std::shared_ptr<Connection> connection = currentConnection();
    if (!connection) return false;
    if (!connection->rc4 && (sealer_ == nullptr || !sealer_->sealing())) {
      // The same length rule as routedRecord: the prefix plus the payload, capped at 0xFFFF.
      const uint16_t length = static_cast<uint16_t>(std::min<size_t>(4 + payload.size(), 0xFFFF));
      const uint8_t prefix[4] = {kRouted, static_cast<uint8_t>(length),
                                 static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(channel)};
      return writeFrameLocked(*connection, 0, prefix, payload);
    }
  }
  return sendBody(routedRecord(channel, payload), mode);
}

bool AgentViewLink::sendNames(const std::string& machine, const std::string& user,
                              std::span<const uint8_t> rest) {
  // Sub-code 1, then both names, each ended by a zero byte; the routed length covers only this
  // tail, not `rest`: machine "A" and user "B" give a 5-byte tail and length 9.
  std::vector<uint8_t> tail = {1};
  tail.insert(tail.end(), machine.begin(), machine.end());
  tail.push_back(0);
  tail.insert(tail.end(), user.begin(), user.end());
  tail.push_back(0);
  std::vector<uint8_t> body = routedRecord(kAgentChannel, tail);
  body.insert(body.end(), rest.begin(), rest.end());
  return send(body);
}

bool AgentViewLink::sendLog(const std::vector<LogRecord>& records) {
  std::vector<uint8_t> body;
  for (const LogRecord& record : records) {
    // Sub-code, two zero bytes, the flags in bytes 3 to 6, then the text and a zero byte; each
    // record is its own routed record within one body, and no records give an empty body that
    // send() refuses.
    std::vector<uint8_t> tail = {record.subCode, 0, 0, 0, 0, 0, 0};
    put32(tail, 3, record.flags);
    tail.insert(tail.end(), record.text.begin(), record.text.end());
    tail.push_back(0);
    std::vector<uint8_t> one = routedRecord(kAgentChannel, tail);
    body.insert(body.end(), one.begin(), one.end());
  }
  return send(body);
}

bool AgentViewLink::sendForged(std::span<const uint8_t> body, uint8_t flags) {
  return sendFrame(std::vector<uint8_t>(body.begin(), body.end()), flags, false);
}

bool AgentViewLink::sendGarbage() {
  // The marker's last byte becomes 'X'; the frame is written directly, so it counts in neither
  // framesSent nor the keep-alive clock.
  std::lock_guard lock(sendMutex_);
  std::shared_ptr<Connection> connection = currentConnection();
  if (!connection) return false;
  std::vector<uint8_t> junk = frameHeader(4, 0);
  junk[3] = 'X';
  junk.insert(junk.end(), {1, 2, 3, 4});
  return writeAll(connection->fd, junk);
}

}  // namespace zel::refagent
