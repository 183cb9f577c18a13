// Flow control of the messages the view link hands to the channel queues.
//
// Before a message is queued the view thread waits for a node to come back to
// the pool: 400 ms plus 400 ms for every message already queued for the
// channel (400 ms alone while a send request is being carried out). When none
// comes back it makes a new node, but only while the session holds fewer than
// its node limit; at the limit it waits until a holder takes a message, and
// stops reading from the agent meanwhile, so that a tool that never reads
// cannot make the proxy grow. After queueing behind other messages it waits
// up to the same time, at most 5 s, for the channel's queue to drain; a
// message that found the queue empty is not waited for, so that a holder
// that keeps up takes it while the next one is read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/kernel/handle.h"
#include "proxy/message_node.h"
#include "proxy/relay_settings.h"

namespace zel::proxy {

// What a waiting view thread listens to besides the pool.
struct FlowWaitContext {
  kernel::Handle stopEvent = kernel::kNullHandle;  // ends every wait when set
  // Called about every `stallTickMs` while the session is at its node limit.
  std::function<void()> whileStalled;
  // When set, also called about every `stallTickMs` while waiting for a node
  // to come back (a datagram link keeps taking acknowledgements meanwhile).
  std::function<void()> whileWaiting;
  uint32_t stallTickMs = 1000;
};

class FlowControl {
 public:
  FlowControl(NodePool& pool, const FlowSettings& settings, const std::atomic<bool>& sending)
      : pool_(pool), settings_(settings), sending_(sending) {}

  // The time the rules give a message for a channel with `queued` entries.
  uint32_t waitFor(size_t queued) const;

  // A node for a message to a channel with `queued` entries; null when the
  // stop event was set or no memory is left.
  std::unique_ptr<MessageNode> acquire(size_t queued, const FlowWaitContext& context);

  // After queueing for a channel that had `queued` entries: waits for its
  // holder to take the last one, up to the rules' time.
  void awaitDrain(kernel::Handle drained, size_t queued, const FlowWaitContext& context);

 private:
  NodePool& pool_;
  FlowSettings settings_;
  const std::atomic<bool>& sending_;
};

}  // namespace zel::proxy
