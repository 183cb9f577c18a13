// The connect sequence of a handle: under the session's connect mutex, the
// agent query and the security negotiation (skipped when another channel
// of the session already connected it), then the rights check and the
// permission of the agent's user.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/kernel/handle.h"
#include "transport/connect_context.h"
#include "transport/session_channel.h"

namespace zel::transport {

inline constexpr uint32_t kConnectMutexWaitMs = 60000;
// The in-use indicator of an agent of OS type 16 that serves another console.
inline constexpr uint16_t kInUseByAnotherConsole = 100;

// 0 when the channel may be used, else the failure code. `connectedEvent`
// is pulsed when the negotiation succeeds; `sessionKey` is the key text the
// core service gave this process (empty when none).
int32_t runConnectSequence(SessionChannel& handle, ConnectContext& context,
                           std::string_view sessionKey, kernel::Handle connectedEvent);

}  // namespace zel::transport
