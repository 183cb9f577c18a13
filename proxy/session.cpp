#include "proxy/session.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/kernel/event.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/section.h"
#include "platform/system/identity.h"
#include "platform/system/tick_count.h"
#include "proxy/datagram_request_link.h"
#include "proxy/ipx_mapping.h"
#include "proxy/tcp_connect.h"
#include "proxy/tcp_request_link.h"
#include "proxy/view_messages.h"
#include "proxy/view_routing.h"
#include "shared/object_names.h"

namespace zel::proxy {

namespace {

std::string boundedText(const char* text, size_t size) {
  return std::string(text, strnlen(text, size));
}

// Datagram sessions wait half the step for a node and never for a queue to
// drain: the agent's window holds the rest back.
FlowSettings datagramFlowSettings(FlowSettings settings) {
  settings.waitStepMs = std::max<uint32_t>(settings.waitStepMs / 2, 1);
  settings.drainLimitMs = 0;
  return settings;
}

std::string lowerCased(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

Session::Session(const shared::ClientAddress& address, const SessionEnvironment& environment)
    : address_(address),
      addressText_(shared::formatClientAddress(address)),
      environment_(environment),
      createdTick_(system::tickCount()),
      flowControl_(pool_, environment.settings.flow, sending_),
      datagramFlow_(pool_, datagramFlowSettings(environment.settings.flow), sending_) {}

std::unique_ptr<Session> Session::create(const shared::ClientAddress& address,
                                         const SessionEnvironment& environment) {
  std::unique_ptr<Session> session(new Session(address, environment));
  if (!session->createObjects()) return nullptr;
  return session;
}

bool Session::createObjects() {
  ObjectNamer& namer = *environment_.namer;
  std::string sectionName = namer.next(shared::kSessionAreaPrefix).value_or("");
  section_ = kernel::create_section(shared::kSessionAreaSize, sectionName);
  if (section_ == kernel::kNullHandle) return false;
  area_ = static_cast<shared::SessionArea*>(kernel::map_view(section_));
  if (area_ == nullptr) return false;

  requestEvent_ = kernel::create_event(kernel::EventReset::kAuto, false);
  replyEvent_ = kernel::create_event(kernel::EventReset::kAuto, false);
  std::string mutexName = namer.next(shared::kSessionMutexPrefix).value_or("");
  mutex_ = kernel::create_mutex(false, mutexName);
  transactionRequest_ = kernel::create_event(kernel::EventReset::kAuto, false);
  transactionReply_ = kernel::create_event(kernel::EventReset::kAuto, false);
  if (requestEvent_ == kernel::kNullHandle || replyEvent_ == kernel::kNullHandle ||
      mutex_ == kernel::kNullHandle || transactionRequest_ == kernel::kNullHandle ||
      transactionReply_ == kernel::kNullHandle || !pool_.valid()) {
    return false;
  }

  // A fresh section is zero-filled, so the agent fields start cleared; a
  // section left over under the same name is cleared here.
  std::memset(reinterpret_cast<uint8_t*>(area_), 0, shared::kSessionAreaSize);
  area_->proxyProcessId = kernel::current_process_id();
  area_->requestEvent = requestEvent_;
  area_->replyEvent = replyEvent_;
  area_->mutex = mutex_;
  area_->section = section_;
  area_->transactionRequestEvent = transactionRequest_;
  area_->transactionReplyEvent = transactionReply_;
  return true;
}

Session::~Session() {
  if (viewLink_) {
    const bool oldReduced = area_->osType == shared::os_type::kReducedOld;
    if (oldReduced && area_->agentVersion != 3 && viewLink_->connected()) {
      viewLink_->sendControl(view_control::kEnd);
    }
    viewLink_->close(oldReduced && area_->agentVersion < 3);
    viewLink_.reset();
  }
  requestLink_.reset();
  for (auto& queue : queues_)
    queue.reset();
  for (kernel::Handle handle :
       {transactionReply_, transactionRequest_, mutex_, replyEvent_, requestEvent_}) {
    if (handle != kernel::kNullHandle) kernel::close_handle(handle);
  }
  if (area_ != nullptr) kernel::unmap_view(area_);
  if (section_ != kernel::kNullHandle) kernel::close_handle(section_);
}

bool Session::contactAgent() {
  const RelayTexts& texts = *environment_.texts;
  RequestLinkParts parts;
  parts.area = area_;
  parts.transactionRequest = transactionRequest_;
  parts.transactionReply = transactionReply_;
  parts.log = &log_;
  parts.texts = &texts;
  parts.replyTimeoutMs = environment_.settings.replyTimeoutMs;
  if (address_.isIpx()) {
    // IPX travels in UDP between the endpoints the machine's map names.
    std::optional<IpxEndpoints> mapped = mapIpxAddress(address_);
    if (!mapped) return false;
    parts.socket = openDatagramSocket();
    if (parts.socket < 0) return false;
    requestLink_ = std::make_unique<DatagramRequestLink>(parts, mapped->request);
    transportKind_ = shared::protocol_type::kIpx;
    startDatagramView(mapped->view);
  } else if (!contactIpAgent(parts)) {
    return false;
  }
  if (!requestLink_->start() || (transportKind_ != shared::protocol_type::kTcp && !viewLink_)) {
    requestLink_.reset();
    viewLink_.reset();
    tcpView_ = nullptr;
    return false;
  }
  area_->protocolType = transportKind_;
  return true;
}

void Session::startDatagramView(const sockaddr_in& view) {
  datagram::DatagramLinkParts link;
  link.area = area_;
  link.host = this;
  link.sealer = &security_;
  link.log = &log_;
  link.texts = environment_.texts;
  link.timings = environment_.settings.datagram;
  link.consoleName = system::computerName();
  link.viewEndpoint = view;
  auto created = std::make_unique<datagram::DatagramViewLink>(link);
  if (created->start()) viewLink_ = std::move(created);
}

bool Session::contactIpAgent(RequestLinkParts& parts) {
  const RelayTexts& texts = *environment_.texts;
  log_.add(shared::message_flags::kInformation, texts.format(text_id::kTryingTcp, {addressText_}));
  TcpConnectResult connected = connectTcp(address_, environment_.settings.connectTimeoutMs);
  if (connected.fd >= 0) {
    parts.socket = connected.fd;
    requestLink_ = std::make_unique<TcpRequestLink>(parts);
    transportKind_ = shared::protocol_type::kTcp;
    protection_ = std::make_unique<ViewProtection>(*area_, &security_);
    ViewLinkParts view;
    view.area = area_;
    view.host = this;
    view.protection = protection_.get();
    view.log = &log_;
    view.texts = &texts;
    view.timings = environment_.settings.view;
    view.consoleName = system::computerName();
    auto tcpView = std::make_unique<TcpViewLink>(view);
    tcpView_ = tcpView.get();
    viewLink_ = std::move(tcpView);
    log_.add(shared::message_flags::kInformation,
             texts.format(text_id::kContactedTcp, {addressText_}));
  } else {
    // Why TCP failed, for whoever explains the connect to the operator.
    if (connected.error == ECONNREFUSED) {
      log_.add(shared::message_flags::kWarning,
               texts.format(text_id::kTcpRefused, {addressText_, int(address_.port())}));
    } else if (connected.error == ETIMEDOUT) {
      log_.add(shared::message_flags::kWarning,
               texts.format(text_id::kTcpTimedOut, {addressText_}));
    }
    // Nothing is sent to see whether an agent answers: the first exchange
    // finds out. The messages of a UDP session travel on the datagram link.
    log_.add(shared::message_flags::kWarning, texts.format(text_id::kTryingUdp, {addressText_}));
    parts.socket = openDatagramSocket();
    if (parts.socket < 0) return false;
    requestLink_ = std::make_unique<DatagramRequestLink>(parts, address_);
    transportKind_ = shared::protocol_type::kUdp;
    startDatagramView(udpEndpoint(shared::viewEndpoint(address_)));
  }
  return true;
}

bool Session::isChannelOpen(int channel) const {
  if (!shared::isValidChannel(channel)) return false;
  std::lock_guard lock(queueLock_);
  return queues_[channel] != nullptr;
}

uint32_t Session::channelHolder(int channel) const {
  return shared::isValidChannel(channel) ? area_->channelHolder[channel] : 0;
}

bool Session::openChannel(int channel, uint32_t holder) {
  if (!shared::isValidChannel(channel)) return false;
  std::shared_ptr<ChannelQueue> queue = ChannelQueue::create(*environment_.namer);
  if (!queue) return false;
  std::shared_ptr<ChannelQueue> replaced;
  {
    std::lock_guard lock(queueLock_);
    replaced = std::move(queues_[channel]);
    area_->receiveSemaphore[channel] = queue->receiveSemaphore();
    area_->channelHolder[channel] = holder;
    queues_[channel] = std::move(queue);
  }
  if (replaced) {
    for (auto& node : replaced->takeAll())
      pool_.giveBack(std::move(node));
  }
  return true;
}

void Session::closeChannel(int channel) {
  if (!isChannelOpen(channel)) return;
  if (channel == static_cast<int>(shared::ChannelType::RemoteControl)) remoteViewClosed();
  std::shared_ptr<ChannelQueue> closed;
  {
    std::lock_guard lock(queueLock_);
    if (!queues_[channel]) return;
    closed = std::move(queues_[channel]);
    area_->receiveSemaphore[channel] = 0;
    area_->channelHolder[channel] = 0;
  }
  for (auto& node : closed->takeAll())
    pool_.giveBack(std::move(node));
  closed.reset();

  int fileTransfer = static_cast<int>(shared::ChannelType::FileTransfer);
  if (openChannelMask() == (1u << fileTransfer)) {
    notify(fileTransfer, shared::notification::kOnlyFileTransferLeft);
  }
}

int Session::openChannelCount() const {
  return std::popcount(openChannelMask());
}

uint32_t Session::openChannelMask() const {
  std::lock_guard lock(queueLock_);
  uint32_t mask = 0;
  for (int channel = 0; channel < shared::kChannelCount; ++channel) {
    if (queues_[channel]) mask |= 1u << channel;
  }
  return mask;
}

std::shared_ptr<ChannelQueue> Session::queueOf(int channel) const {
  std::lock_guard lock(queueLock_);
  return queues_[channel];
}

bool Session::routeMessage(int channel, std::span<const uint8_t> body,
                           const FlowWaitContext* flow) {
  if (body.empty() || body.size() > kNodeBodySize) return false;
  std::optional<PendingMessage> pending = reserveMessage(channel, flow);
  if (!pending) return false;
  std::memcpy(pending->node->body.get(), body.data(), body.size());
  return commitMessage(std::move(*pending), body.size(), flow);
}

std::optional<PendingMessage> Session::reserveMessage(int channel, const FlowWaitContext* flow) {
  if (!shared::isValidChannel(channel)) return std::nullopt;
  PendingMessage pending;
  pending.queue = queueOf(channel);
  if (!pending.queue) return std::nullopt;
  pending.channel = channel;
  pending.queued = pending.queue->count();
  pending.node = flow ? this->flow().acquire(pending.queued, *flow) : pool_.take();
  if (!pending.node) return std::nullopt;
  return pending;
}

bool Session::commitMessage(PendingMessage pending, size_t length, const FlowWaitContext* flow) {
  if (length == 0 || length > kNodeBodySize) {
    pool_.giveBack(std::move(pending.node));
    return false;
  }
  pending.node->length = static_cast<int32_t>(length);
  {
    std::lock_guard lock(queueLock_);
    // The channel may have closed, or opened anew, while the node was found
    // and filled.
    if (queues_[pending.channel] != pending.queue) {
      pool_.giveBack(std::move(pending.node));
      return false;
    }
    pending.queue->put(std::move(pending.node));
    std::atomic_ref<int32_t>(area_->pendingCount).fetch_add(1);
  }
  if (flow) this->flow().awaitDrain(pending.queue->drainedEvent(), pending.queued, *flow);
  return true;
}

void Session::abandonMessage(PendingMessage pending) {
  pool_.giveBack(std::move(pending.node));
}

void Session::notify(int channel, int32_t code) {
  if (!shared::isValidChannel(channel) || code > 0) return;
  std::lock_guard lock(queueLock_);
  if (!queues_[channel]) return;
  if (code == shared::notification::kNamesChanged) {
    // The names are in the area already; the agent may send updates at will,
    // and a holder that does not read must not make the queue grow.
    queues_[channel]->putNotificationOnce(code);
  } else {
    queues_[channel]->put(MessageNode::notification(code));
  }
}

void Session::notifyAll(int32_t code) {
  for (int channel = 0; channel < shared::kChannelCount; ++channel)
    notify(channel, code);
}

void Session::deliver(std::span<const uint8_t> body, const FlowWaitContext* flow) {
  RoutedBody routed = routeViewBody(body);
  switch (routed.kind) {
    case RoutedBody::Kind::kChannel:
      routeMessage(routed.channel, routed.body, flow);
      break;
    case RoutedBody::Kind::kNamesUpdate: {
      auto store = [](char* field, size_t size, const std::string& text) {
        size_t length = std::min(text.size(), size - 1);
        std::memcpy(field, text.data(), length);
        std::memset(field + length, 0, size - length);
      };
      {
        std::lock_guard lock(queueLock_);
        store(area_->machineName, sizeof area_->machineName, routed.machineName);
        store(area_->userName, sizeof area_->userName, routed.userName);
      }
      notifyAll(shared::notification::kNamesChanged);
      if (!routed.body.empty()) routeMessage(routed.channel, routed.body, flow);
      break;
    }
    case RoutedBody::Kind::kLogRecords:
      for (AgentLogRecord& record : routed.records)
        log_.add(record.flags, std::move(record.text));
      break;
    case RoutedBody::Kind::kDropped:
      break;
  }
}

std::optional<PendingMessage> Session::reserveFromAgent(std::span<const uint8_t> head,
                                                        const FlowWaitContext& flow) {
  RoutedBody routed = routeViewBody(head);
  if (routed.kind != RoutedBody::Kind::kChannel) return std::nullopt;
  return reserveMessage(routed.channel, &flow);
}

void Session::viewLinkLost() {
  notifyAll(shared::notification::kConnectionLost);
}

void Session::viewReset() {
  notify(static_cast<int>(shared::ChannelType::RemoteControl), shared::notification::kViewReset);
}

void Session::agentEnded() {
  notify(static_cast<int>(shared::ChannelType::RemoteControl), shared::notification::kSessionEnded);
  notifyAll(shared::notification::kConnectionLost);
}

void Session::remoteViewClosed() {
  if (!viewLink_ || !requestLinkUp() || !viewLink_->connected()) return;
  const uint16_t version = area_->agentVersion;
  const bool reducedOld = version < 3 && area_->osType == shared::os_type::kReducedOld;
  if (version >= kKeepAliveAgentVersion || reducedOld) {
    viewLink_->sendControl(view_control::kPause);
    viewLink_->markPaused();
  } else {
    viewLink_->sendControl(view_control::kEnd);
  }
}

void Session::remoteViewReopened() {
  if (viewLink_ && viewLink_->paused()) viewLink_->sendControl(view_control::kResume);
}

std::string Session::displayName() const {
  std::unique_lock lock(queueLock_);
  std::string name = boundedText(area_->machineName, sizeof area_->machineName);
  lock.unlock();
  if (name.empty()) name = descriptiveName_;
  if (name.size() >= shared::kRecordTextSize) name.resize(shared::kRecordTextSize - 1);
  return lowerCased(std::move(name));
}

std::string Session::userName() const {
  std::unique_lock lock(queueLock_);
  std::string name = boundedText(area_->userName, sizeof area_->userName);
  lock.unlock();
  if (name.size() >= shared::kRecordTextSize) name.resize(shared::kRecordTextSize - 1);
  return name;
}

shared::SessionInfoRecord Session::statistics() const {
  shared::SessionInfoRecord record;
  record.interfaceVersion = shared::kProxyInterfaceVersion;
  record.elapsedMs = system::tickCount() - createdTick_;
  record.sendRequests = sendRequests_;
  record.bytesSent = bytesSent_;
  record.messagesDelivered = messagesDelivered_.load();
  record.bytesDelivered = bytesDelivered_.load();
  return record;
}

}  // namespace zel::proxy
