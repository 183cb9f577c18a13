#include "proxy/flow_control.h"

#include <algorithm>
#include <array>

#include "platform/kernel/wait.h"

namespace zel::proxy {

namespace {

enum class Woken { kNode, kStop, kTimeout, kFailed };

// Waits for `object` or the stop event.
Woken waitOn(kernel::Handle object, kernel::Handle stop, uint32_t timeoutMs) {
  std::array<kernel::Handle, 2> handles = {object, stop};
  std::span<const kernel::Handle> waited(handles.data(), stop != kernel::kNullHandle ? 2 : 1);
  kernel::WaitResult woken = kernel::wait_any(waited, timeoutMs);
  switch (woken.status) {
    case kernel::WaitStatus::kSignalled:
    case kernel::WaitStatus::kAbandoned:
      return woken.index == 0 ? Woken::kNode : Woken::kStop;
    case kernel::WaitStatus::kTimeout:
      return Woken::kTimeout;
    case kernel::WaitStatus::kFailed:
      break;
  }
  return Woken::kFailed;
}

}  // namespace

uint32_t FlowControl::waitFor(size_t queued) const {
  if (sending_.load()) return settings_.waitStepMs;
  uint64_t total = uint64_t{settings_.waitStepMs} * (1 + std::min<size_t>(queued, 1u << 20));
  return static_cast<uint32_t>(std::min<uint64_t>(total, kernel::kInfinite - 1));
}

std::unique_ptr<MessageNode> FlowControl::acquire(size_t queued, const FlowWaitContext& context) {
  uint32_t left = waitFor(queued);
  while (left > 0) {
    const uint32_t step = context.whileWaiting ? std::min(left, context.stallTickMs) : left;
    left -= step;
    Woken woken = waitOn(pool_.semaphore(), context.stopEvent, step);
    if (woken == Woken::kNode) return pool_.takeAfterWait();
    if (woken == Woken::kStop) return nullptr;
    if (woken == Woken::kFailed) break;
    if (left > 0) context.whileWaiting();
  }
  while (true) {
    size_t limit = sending_.load() ? settings_.sendingNodeLimit : settings_.nodeLimit;
    if (std::unique_ptr<MessageNode> node = pool_.make(limit)) return node;
    // At the limit: only a node that a holder gives back can carry the
    // message.
    switch (waitOn(pool_.semaphore(), context.stopEvent, context.stallTickMs)) {
      case Woken::kNode:
        return pool_.takeAfterWait();
      case Woken::kStop:
        return nullptr;
      case Woken::kTimeout:
        if (context.whileStalled) context.whileStalled();
        break;
      case Woken::kFailed:
        // The pool's semaphore is gone: the session is being torn down.
        return nullptr;
    }
  }
}

void FlowControl::awaitDrain(kernel::Handle drained, size_t queued,
                             const FlowWaitContext& context) {
  // A holder that has taken everything before this message keeps up: the
  // next message is read while it takes this one.
  if (queued == 0) return;
  uint32_t timeout = std::min(waitFor(queued), settings_.drainLimitMs);
  waitOn(drained, context.stopEvent, timeout);
}

}  // namespace zel::proxy
