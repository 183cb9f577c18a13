// The keep-alive rule of the TCP view link, for agents of version 0x800 or
// later. With T the tick of the last frame received, S of the last frame sent
// and K of the last keep-alive: nothing while no frame has been received;
// the link is dead once now - T reaches the dead time (40,001 ms); otherwise a
// keep-alive goes out when now - K passes the interval (10 s) and either
// now - T or now - S passes it too.
#pragma once

#include <cstdint>
#include <optional>

#include "proxy/relay_settings.h"

namespace zel::proxy {

// The agent version from which the view link keeps itself alive.
inline constexpr uint16_t kKeepAliveAgentVersion = 0x0800;

struct KeepAliveTicks {
  std::optional<uint32_t> lastReceived;
  std::optional<uint32_t> lastSent;
  std::optional<uint32_t> lastKeepAlive;
};

enum class KeepAliveAction { kNone, kSend, kDead };

// Ticks are compared by unsigned difference, so the counter may wrap.
KeepAliveAction keepAliveAction(uint32_t now, const KeepAliveTicks& ticks,
                                const ViewTimings& timings);

}  // namespace zel::proxy
