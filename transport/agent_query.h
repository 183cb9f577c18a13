// The agent query of the connect sequence: asks the agent who it is, stores
// every field it reports in the session area and, on TCP, has the proxy open
// the view connection with this process's session key.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/agent_requests.h"
#include "transport/session_channel.h"

namespace zel::transport {

// 0 when the agent answered (or answered busy during a reset); -2 when it
// serves another console; -17 (TCP) or -1 (other transports) when it did not
// answer.
int32_t queryAgent(SessionChannel& handle, std::string_view sessionKey);

// Stores the fields of a query reply in the session area.
void storeQueryReply(shared::SessionArea& area, const shared::AgentQueryReply& reply);

}  // namespace zel::transport
