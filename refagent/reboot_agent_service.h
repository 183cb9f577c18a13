// The agent's side of the reboot request on channel 2, for tests and the
// demo: it keeps each request (time-out and prompt) and answers it with the
// result it is set to (rebooting, cancelled by the user, accepted) or not at
// all. The machine itself is never restarted.
//
// Threads: requests are handled on the view link's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "refagent/agent_view_link.h"

namespace zel::refagent {

enum class RebootReply : uint8_t { kRebooting = 0, kCancelled = 1, kAccepted = 2, kSilent = 0xFF };

struct RebootRequestSeen {
  uint32_t timeoutSeconds = 0;
  std::string prompt;            // UTF-8
  std::vector<uint8_t> message;  // the whole message as received
};

class RebootAgentService {
 public:
  RebootAgentService(AgentViewLink& link, RebootReply reply, uint16_t codePage = 1252);
  ~RebootAgentService();
  RebootAgentService(const RebootAgentService&) = delete;
  RebootAgentService& operator=(const RebootAgentService&) = delete;

  void setReply(RebootReply reply);
  std::vector<RebootRequestSeen> requests() const;
  bool waitFor(const std::function<bool(const std::vector<RebootRequestSeen>&)>& condition,
               std::chrono::milliseconds timeout) const;

 private:
  // The state a request being handled needs, held by the view link's service
  // too.
  struct Core;
  AgentViewLink& link_;
  std::shared_ptr<Core> core_;
};

// "rebooting", "cancelled", "accepted" or "silent".
std::optional<RebootReply> rebootReplyNamed(const std::string& name);

}  // namespace zel::refagent
