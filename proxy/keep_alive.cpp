#include "proxy/keep_alive.h"

namespace zel::proxy {

namespace {

// True when more than `interval` passed since `then`, or `then` never was.
bool passed(uint32_t now, const std::optional<uint32_t>& then, uint32_t interval) {
  return !then || now - *then > interval;
}

}  // namespace

KeepAliveAction keepAliveAction(uint32_t now, const KeepAliveTicks& ticks,
                                const ViewTimings& timings) {
  if (!ticks.lastReceived) return KeepAliveAction::kNone;
  if (now - *ticks.lastReceived >= timings.deadMs) return KeepAliveAction::kDead;
  if (passed(now, ticks.lastKeepAlive, timings.keepAliveMs) &&
      (passed(now, ticks.lastReceived, timings.keepAliveMs) ||
       passed(now, ticks.lastSent, timings.keepAliveMs))) {
    return KeepAliveAction::kSend;
  }
  return KeepAliveAction::kNone;
}

}  // namespace zel::proxy
