// The security negotiation of the connect sequence: the console offers a
// security type, the agent accepts, names another type to use, asks for
// credentials or says it is busy, and the console follows until the agent
// accepts or the exchange ends with a code.
#pragma once

#include <cstdint>

#include "transport/connect_context.h"
#include "transport/session_channel.h"

namespace zel::transport {

// Busy answers are retried this many times, this far apart.
inline constexpr int kBusyRetries = 3;
inline constexpr uint32_t kBusyPauseMs = 2000;
// An agent that never settles is given up after this many requests.
inline constexpr int kNegotiationRoundLimit = 32;

// 0 when the agent accepted (rights, flags and security type stored, the
// session marked negotiated); otherwise the agent's 16-bit result code as a
// positive number (0xFFFF when it did not answer), or a NetWare code.
int32_t negotiate(SessionChannel& handle, ConnectContext& context);

// Stores the rights an agent granted; old agents of OS type 128 (version
// below 3) never grant file transfer, reboot or running programs.
void storeRights(shared::SessionArea& area, uint32_t rights);

}  // namespace zel::transport
