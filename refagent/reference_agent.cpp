#include "refagent/reference_agent.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "refagent/agent_answers.h"
#include "refagent/agent_wire.h"

namespace zel::refagent {

namespace {

std::string errnoText(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

ReferenceAgent::ReferenceAgent(AgentOptions options)
    : options_(std::move(options)),
      profile_(options_.profile),
      ntlm_(std::make_unique<AgentNtlm>()),
      view_(std::make_unique<AgentViewLink>([this] { return profile(); }, ntlm_.get())),
      datagrams_(std::make_unique<AgentDatagramLink>(
          [this](const std::vector<uint8_t>& request, ReplyPlan& plan) {
            return answerRequest(request, plan);
          })),
      datagramView_(std::make_unique<AgentDatagramView>(
          [this](std::vector<uint8_t> body) { view_->receiveFromDatagrams(std::move(body)); },
          [this](bool connected) { view_->datagramsConnected(connected); }, ntlm_.get(),
          [this] { return profile(); })) {
  ntlm_->setVerdictListener([this](bool accepted) { services_.setNtAuthenticated(accepted); });
}

ReferenceAgent::~ReferenceAgent() {
  stop();
}

bool ReferenceAgent::start(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    if (listenFd_ >= 0) close(listenFd_);
    if (stopFd_ >= 0) close(stopFd_);
    listenFd_ = stopFd_ = -1;
    return false;
  };
  if (listenFd_ >= 0) return fail("already started");
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(options_.port);
  if (inet_pton(AF_INET, options_.address.c_str(), &sin.sin_addr) != 1) {
    return fail("not an IPv4 address: " + options_.address);
  }
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  if (stopFd_ < 0) return fail(errnoText("eventfd"));
  update([this](AgentCounters&) { stopping_ = false; });
  // The view port is the next one; a free port whose successor is taken is
  // given back and another one tried.
  constexpr int kPortTries = 32;
  for (int attempt = 0; attempt < kPortTries; ++attempt) {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return fail(errnoText("socket"));
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
      return fail(errnoText("bind"));
    }
    socklen_t length = sizeof sin;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sin), &length);
    port_ = ntohs(sin.sin_port);
    if (port_ != 0xFFFF &&
        view_->bind(options_.address, static_cast<uint16_t>(port_ + 1), options_.refuseViewPort) &&
        (!options_.udp ||
         (datagrams_->bind(options_.address, port_) &&
          datagramView_->bind(options_.address, static_cast<uint16_t>(port_ + 1))))) {
      break;
    }
    close(listenFd_);
    listenFd_ = -1;
    if (options_.port != 0) return fail("the view port " + std::to_string(port_ + 1) + " is taken");
    sin.sin_port = 0;
  }
  if (listenFd_ < 0) return fail("no free pair of ports");
  if (options_.udp) view_->carryOverDatagrams(datagramView_.get());
  view_->start();
  if (options_.udp) {
    datagrams_->start();
    datagramView_->start();
  }
  // Without TCP the port stays bound, so connections to it are refused.
  if (!options_.tcp) return true;
  if (listen(listenFd_, 16) != 0) return fail(errnoText("listen"));
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return true;
}

void ReferenceAgent::stop() {
  if (stopFd_ < 0) return;
  datagramView_->stop();
  view_->stop();
  datagrams_->stop();
  uint64_t one = 1;
  ssize_t written = write(stopFd_, &one, sizeof one);
  (void)written;
  update([this](AgentCounters&) { stopping_ = true; });
  if (acceptThread_.joinable()) acceptThread_.join();
  // No new connection can appear now; end the served ones.
  std::vector<std::unique_ptr<Connection>> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (auto& c : connections) {
    if (c->thread.joinable()) c->thread.join();
    close(c->fd);
  }
  close(listenFd_);
  close(stopFd_);
  listenFd_ = stopFd_ = -1;
}

void ReferenceAgent::setProfile(const AgentProfile& profile) {
  std::lock_guard lock(mutex_);
  profile_ = profile;
}

AgentProfile ReferenceAgent::profile() const {
  std::lock_guard lock(mutex_);
  return profile_;
}

void ReferenceAgent::setTextAgent(std::shared_ptr<textmode::TextAgent> text) {
  std::lock_guard lock(mutex_);
  text_ = std::move(text);
}

void ReferenceAgent::setReplyPlan(RequestKind kind, const ReplyPlan& plan) {
  std::lock_guard lock(mutex_);
  plans_[static_cast<size_t>(kind)] = plan;
}

void ReferenceAgent::setReplyPlanForAll(const ReplyPlan& plan) {
  std::lock_guard lock(mutex_);
  plans_.fill(plan);
}

void ReferenceAgent::releaseHeld() {
  update([this](AgentCounters&) { heldReleased_ = true; });
}

AgentCounters ReferenceAgent::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

bool ReferenceAgent::waitFor(const std::function<bool(const AgentCounters&)>& condition,
                             std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return condition(counters_); });
}

void ReferenceAgent::update(const std::function<void(AgentCounters&)>& change) {
  {
    std::lock_guard lock(mutex_);
    change(counters_);
  }
  changed_.notify_all();
}

void ReferenceAgent::acceptLoop() {
  while (true) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    int n = poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (fds[1].revents & POLLIN)) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;  // the peer gave up already, or a transient shortage
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    reapFinished();
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    Connection* raw = connection.get();
    {
      std::lock_guard lock(mutex_);
      connections_.push_back(std::move(connection));
    }
    update([](AgentCounters& c) { ++c.connections; });
    raw->thread = std::thread([this, raw] { serve(raw); });
  }
}

void ReferenceAgent::reapFinished() {
  std::vector<std::unique_ptr<Connection>> done;
  {
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if ((*it)->finished) {
        done.push_back(std::move(*it));
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : done) {
    c->thread.join();
    close(c->fd);
  }
}

void ReferenceAgent::serve(Connection* connection) {
  std::vector<uint8_t> request;
  while (true) {
    ReadOutcome outcome = readRequest(connection->fd, stopFd_, request);
    if (outcome == ReadOutcome::BadFrame) update([](AgentCounters& c) { ++c.badFrames; });
    if (outcome != ReadOutcome::Request) break;
    if (!handle(connection->fd, request)) break;
  }
  // The peer sees the connection end now; the descriptor is closed by
  // whoever joins this thread.
  shutdown(connection->fd, SHUT_RDWR);
  std::lock_guard lock(mutex_);
  connection->finished = true;
}

bool ReferenceAgent::pause(std::chrono::milliseconds delay) const {
  pollfd fd = {stopFd_, POLLIN, 0};
  auto until = std::chrono::steady_clock::now() + delay;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    int n = poll(&fd, 1, static_cast<int>(left.count()));
    if (n > 0) return false;
  }
}

bool ReferenceAgent::handle(int fd, const std::vector<uint8_t>& request) {
  ReplyPlan plan;
  std::vector<uint8_t> answer = answerRequest(request, plan);
  switch (plan.mode) {
    case ReplyMode::Silent:
      return true;
    case ReplyMode::Disconnect:
      return false;
    case ReplyMode::Late:
      if (!pause(plan.delay)) return false;
      break;
    case ReplyMode::Held: {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return heldReleased_ || stopping_; });
      if (!heldReleased_) return false;
      break;
    }
    case ReplyMode::Answer:
    case ReplyMode::Malformed:
      break;
  }
  std::vector<uint8_t> frame =
      plan.mode == ReplyMode::Malformed ? faultyFrame(answer, plan.fault) : answerFrame(answer);
  if (!writeAll(fd, frame)) return false;
  update([](AgentCounters& c) { ++c.framesSent; });
  return true;
}

void ReferenceAgent::setCertificates(std::shared_ptr<AgentCertificates> certificates) {
  std::lock_guard lock(mutex_);
  certificates_ = std::move(certificates);
}

std::vector<uint8_t> ReferenceAgent::answerWithCertificates(AgentCertificates& certificates,
                                                            const AgentProfile& profile,
                                                            const std::vector<uint8_t>& request,
                                                            NegotiationSeen& seen) {
  constexpr uint8_t kCertificateType = 4;
  constexpr size_t kAuthorityAt = 58;
  if (profile.securityType != kCertificateType || profile.negotiationResult ||
      request.size() <= 2 || request[2] != kCertificateType) {
    std::vector<uint8_t> answer =
        services_.answerNegotiation(profile, request, seen, ntlm_->seen());
    // "Use type 4" names the authority the console's certificate must come from.
    if (profile.securityType == kCertificateType && get16(answer, 2) == 2) {
      const std::string name = certificates.authorityName();
      answer.resize(std::max(answer.size(), kAuthorityAt + name.size() + 1), 0);
      std::copy(name.begin(), name.end(), answer.begin() + kAuthorityAt);
      answer[kAuthorityAt + name.size()] = 0;
    }
    return answer;
  }
  seen.offeredType = request[2];
  std::vector<uint8_t> answer = certificates.answerCertificateRequest(profile, request);
  seen.accepted = get16(answer, 2) == 0;
  return answer;
}

std::vector<uint8_t> ReferenceAgent::answerRequest(const std::vector<uint8_t>& request,
                                                   ReplyPlan& plan) {
  std::shared_ptr<AgentCertificates> certificates;
  {
    std::lock_guard lock(mutex_);
    certificates = certificates_;
  }
  // Under certificate security a request may come wrapped: answered as the
  // plain one, and the answer wrapped for the same console.
  if (certificates && AgentCertificates::isWrapped(request)) {
    uint16_t slot = 0;
    if (const auto plain = certificates->unwrap(request, slot)) {
      return certificates->wrap(slot, answerRequest(*plain, plan));
    }
  }
  RequestKind kind = classifyRequest(request);
  AgentProfile profile;
  std::shared_ptr<textmode::TextAgent> text;
  {
    std::lock_guard lock(mutex_);
    profile = profile_;
    text = text_;
    plan = plans_[static_cast<size_t>(kind)];
  }

  std::vector<uint8_t> answer;
  NegotiationSeen seen;
  switch (kind) {
    case RequestKind::Query:
      profile.loadedCodeType = services_.loadedCodeType(profile.loadedCodeType);
      answer = answerQuery(profile, request);
      break;
    case RequestKind::Negotiation:
      answer = certificates ? answerWithCertificates(*certificates, profile, request, seen)
                            : services_.answerNegotiation(profile, request, seen, ntlm_->seen());
      break;
    case RequestKind::EndSession:
      answer = answerEndSession(request);
      break;
    case RequestKind::NtAuthentication:
      answer = ntlm_->answer(request);
      break;
    case RequestKind::Other:
      if (auto screen = text ? text->answer(request) : std::nullopt) {
        answer = std::move(*screen);
        break;
      }
      answer = services_.answerService(request).value_or(answerOther(request));
      break;
  }
  update([&](AgentCounters& c) {
    ++c.requests;
    switch (kind) {
      case RequestKind::Query:
        ++c.queries;
        break;
      case RequestKind::Negotiation:
        ++c.negotiations;
        c.lastOfferedType = seen.offeredType;
        c.consoleName = seen.consoleName;
        if (seen.accepted) c.sessionActive = true;
        break;
      case RequestKind::EndSession:
        ++c.endSessions;
        c.sessionActive = false;
        break;
      case RequestKind::NtAuthentication:
        ++c.ntRequests;
        break;
      case RequestKind::Other:
        ++c.otherRequests;
        break;
    }
  });
  return answer;
}

}  // namespace zel::refagent
