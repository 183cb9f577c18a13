// The session requests of the session area, answered by the main thread.
// Every length and text that a client wrote is checked against the area
// before it is used, and every reply stays within its field.
#include <chrono>
#include <cstring>

#include "platform/kernel/event.h"
#include "platform/system/tick_count.h"
#include "proxy/sealing_policy.h"
#include "proxy/session.h"
#include "shared/request_codes.h"

namespace zel::proxy {

namespace {

// Copies `text` into a field of `size` bytes, cut to fit, NUL-terminated and
// the rest of the field cleared.
void putText(char* field, size_t size, const std::string& text) {
  size_t length = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), length);
  std::memset(field + length, 0, size - length);
}

}  // namespace

void Session::handleRequest() {
  using namespace shared::session_request;
  switch (area_->code) {
    case kSend:
      handleSend();
      break;
    case kReceive:
      handleReceive();
      break;
    case kLog:
      handleLog();
      break;
    case kReadLog:
      handleReadLog();
      break;
    case kStatistics:
      handleStatistics();
      break;
    case kNtAuthentication:
      handleNtAuthentication();
      break;
    case kSetDescriptiveName:
      handleSetDescriptiveName();
      break;
    case kGetDescriptiveName:
      handleGetName(displayName());
      break;
    case kGetUserName:
      handleGetName(userName());
      break;
    case kOpenViewConnection:
      handleOpenViewConnection();
      break;
    default:  // reset security (7) and unknown codes
      area_->code = shared::session_status::kUnsupported;
      break;
  }
  kernel::set_event(replyEvent_);
}

void Session::handleSend() {
  sending_.store(true);
  ++sendRequests_;
  uint32_t length = area_->data.send.length;
  int32_t sent = -1;
  if (viewLink_ && length > 0 && length <= shared::kMaxMessageSize) {
    sent = viewLink_->send(std::span<const uint8_t>(area_->data.send.message, length));
  }
  if (sent > 0) bytesSent_ += static_cast<uint32_t>(sent);
  area_->data.sendReply.bytesSent = sent > 0 ? static_cast<uint32_t>(sent) : 0;
  area_->code = sent == static_cast<int32_t>(length) ? shared::session_status::kOk
                                                     : shared::session_status::kFailed;
  sending_.store(false);
}

void Session::handleNtAuthentication() {
  const shared::CredentialsRecord record = area_->data.credentials;
  const bool sealing = area_->encryptionEnabled != 0 && localeAllowsSealing();
  std::string target = "host@localhost";
  if (address_.isIp()) {
    shared::Ipv4 ip = address_.ipv4();
    target = "host@" + std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." +
             std::to_string(ip[2]) + "." + std::to_string(ip[3]);
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(environment_.settings.ntExchangeMs);
  AgentExchange exchange =
      [this, deadline](std::span<const uint8_t> request) -> std::optional<std::vector<uint8_t>> {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (!requestLink_ || left <= 0) return std::nullopt;
    return requestLink_->exchange(request, static_cast<uint32_t>(left));
  };
  uint16_t sequence = area_->negotiationSequence;
  area_->code = security_.authenticate(record, sealing, target, sequence, exchange);
  area_->negotiationSequence = sequence;
}

void Session::handleOpenViewConnection() {
  // Only TCP sessions have a view connection of their own.
  if (!tcpView_ || !tcpView_->open(shared::viewEndpoint(address_))) {
    if (tcpView_) {
      log_.add(shared::message_flags::kError,
               std::string(environment_.texts->text(text_id::kTcpOnlyOnePort)));
    }
    area_->code = shared::session_status::kFailed;
    return;
  }
  area_->code = shared::session_status::kOk;
}

void Session::handleReceive() {
  shared::ReceiveReply& reply = area_->data.receiveReply;
  int32_t channel = area_->data.receive.channel;
  std::unique_ptr<MessageNode> node;
  {
    std::lock_guard lock(queueLock_);
    if (!shared::isValidChannel(channel) || !queues_[channel]) {
      reply.length = 0;
      area_->code = shared::session_status::kNotOpen;
      return;
    }
    node = queues_[channel]->take();
  }
  if (!node) {
    reply.length = 0;
    area_->code = shared::session_status::kEmpty;
    return;
  }
  std::atomic_ref<int32_t>(area_->pendingCount).fetch_sub(1);
  int32_t length = node->length;
  if (length > 0) {
    // Nodes hold at most 65,539 bytes; a receive carries at most 65,535.
    size_t size = std::min<size_t>(static_cast<size_t>(length), shared::kMaxMessageSize);
    std::memcpy(reply.message, node->body.get(), size);
    length = static_cast<int32_t>(size);
    messagesDelivered_.fetch_add(1);
    bytesDelivered_.fetch_add(static_cast<uint32_t>(size));
  }
  reply.length = length;
  area_->code = shared::session_status::kOk;
  pool_.giveBack(std::move(node));
}

void Session::handleLog() {
  const shared::LogArgs& args = area_->data.log;
  uint32_t tick = args.tick == shared::kProxyStampsTick ? system::tickCount() : args.tick;
  log_.add(tick, args.flags, std::string(args.text, strnlen(args.text, sizeof args.text)));
  area_->code = shared::session_status::kOk;
}

void Session::handleReadLog() {
  std::optional<SessionLog::Taken> taken = log_.take();
  if (!taken) {
    area_->code = shared::session_status::kEmpty;
    return;
  }
  shared::ReadLogReply& reply = area_->data.readLog;
  reply.tick = taken->entry.tick;
  reply.flags = taken->entry.flags;
  putText(reply.text, sizeof reply.text, taken->entry.text);
  reply.remaining = static_cast<uint32_t>(taken->remaining);
  area_->code = shared::session_status::kOk;
}

void Session::handleStatistics() {
  area_->data.statistics.info = statistics();
  area_->data.statistics.connected = requestLinkUp() ? 1 : 0;
}

void Session::handleSetDescriptiveName() {
  const char* name = area_->data.name.name;
  descriptiveName_.assign(name, strnlen(name, shared::kRecordTextSize - 1));
  area_->code = shared::session_status::kOk;
}

void Session::handleGetName(const std::string& name) {
  putText(area_->data.name.name, shared::kRecordTextSize, name);
  area_->code = shared::session_status::kOk;
}

}  // namespace zel::proxy
