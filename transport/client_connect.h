// ConnectToClient and the re-establishment of channel 0 after the agent
// reset its view (ResetHandle, ResetClientHandle).
#pragma once

#include <cstdint>

namespace zel::transport {

class LinkState;
class SessionChannel;

// Pauses of a reset: the agent needs this long before it answers again.
inline constexpr uint32_t kResetSettleMs = 6000;

// 0 when the handle's channel may be used, else the failure code; every
// failure leaves "Unable to locate the agent." in the session log.
int32_t connectToClient(LinkState& link, SessionChannel& handle, void* owner,
                        bool allowCoreService);

// Re-opens the session for channel 0 (other channels are left alone).
void resetHandle(LinkState& link, SessionChannel& handle);

// Re-opens and re-connects channel 0 after the agent reset it; true when
// the channel may be used again.
bool resetClientHandle(LinkState& link, SessionChannel& handle);

}  // namespace zel::transport
