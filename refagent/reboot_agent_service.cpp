#include "refagent/reboot_agent_service.h"

#include <algorithm>

#include "refagent/agent_wire.h"
#include "refagent/chat_agent_service.h"

namespace zel::refagent {

namespace {

constexpr int kRebootChannel = 2;
// 11, u16 length, channel, 0, u32 time-out, prompt, NUL.
constexpr size_t kRequestMinimum = 10;

}  // namespace

std::optional<RebootReply> rebootReplyNamed(const std::string& name) {
  if (name == "rebooting") return RebootReply::kRebooting;
  if (name == "cancelled") return RebootReply::kCancelled;
  if (name == "accepted") return RebootReply::kAccepted;
  if (name == "silent") return RebootReply::kSilent;
  return std::nullopt;
}

RebootAgentService::RebootAgentService(AgentViewLink& link, RebootReply reply, uint16_t codePage)
    : link_(link), codePage_(codePage), reply_(reply) {
  link_.setChannelService(
      kRebootChannel, [this](const ViewMessage& message, AgentViewLink&) { handle(message.body); });
}

RebootAgentService::~RebootAgentService() {
  link_.setChannelService(kRebootChannel, nullptr);
}

void RebootAgentService::setReply(RebootReply reply) {
  std::lock_guard lock(mutex_);
  reply_ = reply;
}

void RebootAgentService::handle(const std::vector<uint8_t>& body) {
  const size_t length = get16(body, 1);
  if (body.size() < kRequestMinimum || body[0] != 11 || body[3] != kRebootChannel ||
      length < kRequestMinimum || length > body.size()) {
    return;
  }
  RebootRequestSeen request;
  request.timeoutSeconds = static_cast<uint32_t>(body[5]) | (static_cast<uint32_t>(body[6]) << 8) |
                           (static_cast<uint32_t>(body[7]) << 16) |
                           (static_cast<uint32_t>(body[8]) << 24);
  const auto promptBegin = body.begin() + 9;
  const auto promptEnd = std::find(promptBegin, body.begin() + static_cast<ptrdiff_t>(length), 0);
  request.prompt = agentDecode(codePage_, std::string(promptBegin, promptEnd));
  request.message.assign(body.begin(), body.begin() + static_cast<ptrdiff_t>(length));
  RebootReply reply;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
    reply = reply_;
  }
  changed_.notify_all();
  if (reply == RebootReply::kSilent) return;
  const uint8_t answer[] = {static_cast<uint8_t>(reply)};
  link_.sendToChannel(kRebootChannel, answer);
}

std::vector<RebootRequestSeen> RebootAgentService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool RebootAgentService::waitFor(
    const std::function<bool(const std::vector<RebootRequestSeen>&)>& condition,
    std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return condition(requests_); });
}

}  // namespace zel::refagent
