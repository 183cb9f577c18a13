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

struct RebootAgentService::Core {
  Core(AgentViewLink& viewLink, RebootReply firstReply, uint16_t agentCodePage)
      : link(viewLink), codePage(agentCodePage), reply(firstReply) {}

  void handle(const std::vector<uint8_t>& body) {
    const size_t length = get16(body, 1);
    if (body.size() < kRequestMinimum || body[0] != 11 || body[3] != kRebootChannel ||
        length < kRequestMinimum || length > body.size()) {
      return;
    }
    RebootRequestSeen request;
    request.timeoutSeconds =
        static_cast<uint32_t>(body[5]) | (static_cast<uint32_t>(body[6]) << 8) |
        (static_cast<uint32_t>(body[7]) << 16) | (static_cast<uint32_t>(body[8]) << 24);
    const auto promptBegin = body.begin() + 9;
    const auto promptEnd =
        std::find(promptBegin, body.begin() + static_cast<ptrdiff_t>(length), uint8_t{0});
    request.prompt = agentDecode(codePage, std::string(promptBegin, promptEnd));
    request.message.assign(body.begin(), body.begin() + static_cast<ptrdiff_t>(length));
    RebootReply answer;
    {
      std::lock_guard lock(mutex);
      requests.push_back(std::move(request));
      answer = reply;
    }
    changed.notify_all();
    if (answer == RebootReply::kSilent) return;
    const uint8_t result[] = {static_cast<uint8_t>(answer)};
    link.sendToChannel(kRebootChannel, result);
  }

  AgentViewLink& link;
  const uint16_t codePage;
  std::mutex mutex;
  std::condition_variable changed;
  RebootReply reply;
  std::vector<RebootRequestSeen> requests;
};

RebootAgentService::RebootAgentService(AgentViewLink& link, RebootReply reply, uint16_t codePage)
    : link_(link), core_(std::make_shared<Core>(link, reply, codePage)) {
  std::shared_ptr<Core> core = core_;
  link_.setChannelService(kRebootChannel, [core](const ViewMessage& message, AgentViewLink&) {
    core->handle(message.body);
  });
}

RebootAgentService::~RebootAgentService() {
  link_.setChannelService(kRebootChannel, nullptr);
}

void RebootAgentService::setReply(RebootReply reply) {
  std::lock_guard lock(core_->mutex);
  core_->reply = reply;
}

std::vector<RebootRequestSeen> RebootAgentService::requests() const {
  std::lock_guard lock(core_->mutex);
  return core_->requests;
}

bool RebootAgentService::waitFor(
    const std::function<bool(const std::vector<RebootRequestSeen>&)>& condition,
    std::chrono::milliseconds timeout) const {
  std::unique_lock lock(core_->mutex);
  return core_->changed.wait_for(lock, timeout, [&] { return condition(core_->requests); });
}

}  // namespace zel::refagent
