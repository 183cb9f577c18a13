// In-process tests of the proxy's pieces: the node pool, channel queues,
// routing into a session, the log, the settings and the local-machine rule.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/kernel/event.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/wait.h"
#include "proxy/channel_queue.h"
#include "proxy/local_machine.h"
#include "proxy/message_node.h"
#include "proxy/relay_settings.h"
#include "proxy/session.h"
#include "proxy/session_log.h"
#include "proxy/tests/session_fixture.h"

namespace zel::proxy {
namespace {

// Polls with a zero timeout, so it reports only a state already reached; on a semaphore a
// successful poll also takes one count, which is why two puts give exactly two signals.
bool signalledNow(kernel::Handle handle) {
  return kernel::wait_one(handle, 0).status == kernel::WaitStatus::kSignalled;
}

TEST(NodePool, RecyclesMessageNodesAndFreesNotifications) {
  NodePool pool;
  ASSERT_TRUE(pool.valid());
  EXPECT_EQ(pool.size(), 10u);
  std::vector<std::unique_ptr<MessageNode>> taken;
  for (int i = 0; i < 12; ++i)
    taken.push_back(pool.take());  // two beyond the pool
  EXPECT_EQ(pool.size(), 0u);
  // Once the ten pooled nodes are gone, take still hands out nodes with bodies, but the pool's
  // semaphore is no longer signalled.
  EXPECT_FALSE(signalledNow(pool.semaphore()));
  for (auto& node : taken) {
    ASSERT_TRUE(node && node->body);
    pool.giveBack(std::move(node));
  }
  // Giving back all twelve grows the pool to twelve: nodes made beyond the initial ten are kept.
  EXPECT_EQ(pool.size(), 12u);
  // A notification node is not added to the pool, so the size stays at twelve.
  pool.giveBack(MessageNode::notification(-1));
  EXPECT_EQ(pool.size(), 12u);
}

TEST(ChannelQueue, CountsEntriesOnItsSemaphoreAndReportsDraining) {
  ObjectNamer namer;
  auto queue = ChannelQueue::create(namer);
  ASSERT_TRUE(queue);
  queue->put(MessageNode::notification(-5));
  queue->put(MessageNode::notification(-1));
  // The drained event stays unsignalled while any entry is queued and is set only once the last
  // one is taken.
  EXPECT_FALSE(signalledNow(queue->drainedEvent()));
  EXPECT_TRUE(signalledNow(queue->receiveSemaphore()));
  EXPECT_TRUE(signalledNow(queue->receiveSemaphore()));
  EXPECT_FALSE(signalledNow(queue->receiveSemaphore()));
  // Entries come out in the order they were put: -5 first, then -1.
  EXPECT_EQ(queue->take()->length, -5);
  EXPECT_FALSE(signalledNow(queue->drainedEvent()));
  EXPECT_EQ(queue->take()->length, -1);
  EXPECT_TRUE(signalledNow(queue->drainedEvent()));
  EXPECT_EQ(queue->take(), nullptr);
}

TEST(ObjectNamer, GivesFreshNineDigitNames) {
  ObjectNamer namer;
  std::string first = namer.next("zelrelayRecvSemaphore").value();
  std::string second = namer.next("zelrelayRecvSemaphore").value();
  EXPECT_NE(first, second);
  // Successive names from one namer differ, and each is the prefix followed by at least nine more
  // characters.
  EXPECT_GE(first.size(), std::strlen("zelrelayRecvSemaphore") + 9);
}

using SessionRouting = SessionFixture;

TEST_F(SessionRouting, MessagesGoToOpenChannelsAndCountAsPending) {
  ASSERT_TRUE(session_->openChannel(1, 4242));
  const uint8_t body[] = {0xBD, 9, 0, 1, 'x'};
  EXPECT_TRUE(session_->routeMessage(1, body));
  EXPECT_FALSE(session_->routeMessage(2, body));  // closed: dropped
  EXPECT_FALSE(session_->routeMessage(7, body));  // outside the table
  // An empty body and one a byte longer than kNodeBodySize are both refused.
  EXPECT_FALSE(session_->routeMessage(1, {}));
  std::vector<uint8_t> huge(kNodeBodySize + 1);
  EXPECT_FALSE(session_->routeMessage(1, huge));
  EXPECT_EQ(session_->area().pendingCount, 1);
  // A notification to all channels leaves pendingCount at one: notifications are not counted in.
  session_->notifyAll(-5);
  EXPECT_EQ(session_->area().pendingCount, 1);
  // openChannel stores its second argument as the channel's holder; the open mask has one bit per
  // channel, so channel 1 gives 1 << 1, that is 2.
  EXPECT_EQ(session_->area().channelHolder[1], 4242u);
  EXPECT_EQ(session_->openChannelMask(), 1u << 1);
}

TEST_F(SessionRouting, ReservedMessagesQueueOnlyIntoTheChannelTheyWereReservedFor) {
  // A node is taken first and filled, then queued; whatever happened to the
  // channel meanwhile, an unqueued node goes back to the pool.
  enum class Between { kNothing, kClosed, kReopened, kAbandoned, kEmpty, kTooLong };
  struct Case {
    const char* name;
    Between between;
    size_t length;
    bool queued;
  };
  const Case cases[] = {
      {"filled and committed", Between::kNothing, 3, true},
      {"channel closed", Between::kClosed, 3, false},
      {"channel opened anew", Between::kReopened, 3, false},
      {"abandoned", Between::kAbandoned, 3, false},
      {"nothing read", Between::kEmpty, 0, false},
      {"longer than a node", Between::kTooLong, kNodeBodySize + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(session_->openChannel(1, 7));
    // The pool size before reserving, so each case can check that its node ends up back in the
    // pool.
    const size_t pooled = session_->pool().size();
    std::optional<PendingMessage> pending = session_->reserveMessage(1, nullptr);
    ASSERT_TRUE(pending);
    // Reserving takes one node from the pool up front, before any body is written into it.
    EXPECT_EQ(session_->pool().size(), pooled - 1);
    std::memcpy(pending->node->body.get(), "abc", 3);
    if (c.between == Between::kClosed) session_->closeChannel(1);
    if (c.between == Between::kReopened) {
      // Reopened with holder 8 instead of 7: the reservation belongs to the earlier opening, so
      // its commit is refused.
      ASSERT_TRUE(session_->openChannel(1, 8));
    }
    if (c.between == Between::kAbandoned) {
      session_->abandonMessage(std::move(*pending));
    } else {
      // commitMessage reports whether the node was queued; a zero length or one above
      // kNodeBodySize is refused too.
      EXPECT_EQ(session_->commitMessage(std::move(*pending), c.length, nullptr), c.queued);
    }
    EXPECT_EQ(session_->area().pendingCount, c.queued ? 1 : 0);
    session_->closeChannel(1);
    // In every case the node returns: directly when it was not queued, or through the close that
    // drains the queue.
    EXPECT_EQ(session_->pool().size(), pooled);
    // Resets the shared counter so the next case's pending check starts from zero.
    std::atomic_ref<int32_t>(session_->area().pendingCount).store(0);
  }
  EXPECT_FALSE(session_->reserveMessage(1, nullptr));  // closed
  EXPECT_FALSE(session_->reserveMessage(7, nullptr));  // outside the table
}

TEST_F(SessionRouting, ClosingReturnsQueuedNodesToThePool) {
  ASSERT_TRUE(session_->openChannel(0, 1));
  const uint8_t body[] = {1, 2, 3};
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(session_->routeMessage(0, body));
  // Four queued bodies hold four of the ten pooled nodes, leaving six.
  EXPECT_EQ(session_->pool().size(), 6u);
  session_->closeChannel(0);
  EXPECT_EQ(session_->pool().size(), 10u);
  // Closing clears the channel's receive semaphore handle in the area to zero and drops the open
  // count.
  EXPECT_EQ(session_->area().receiveSemaphore[0], 0u);
  EXPECT_EQ(session_->openChannelCount(), 0);
}

TEST(SessionLog, KeepsOrderAndCutsLongTexts) {
  SessionLog log;
  log.add(5, 0x10, "a");
  // This overload takes no tick; the 400-character text is stored cut to kMaxTextLength.
  log.add(0x40, std::string(400, 'z'));
  auto first = log.take();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->entry.tick, 5u);
  // remaining counts the entries still held after this one was taken.
  EXPECT_EQ(first->remaining, 1u);
  auto second = log.take();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->entry.text.size(), SessionLog::kMaxTextLength);
  EXPECT_FALSE(log.take());
}

TEST(RelaySettings, TestVariablesOverrideOnlyWithSaneValues) {
  struct Case {
    const char* value;
    uint32_t expected;
  };
  // Only a plain positive number in range is taken; zero, a negative value, trailing letters and
  // 99999999 all leave the default of 30000.
  for (const Case& c : {Case{"1500", 1500}, Case{"0", 30000}, Case{"-5", 30000},
                        Case{"12abc", 30000}, Case{"99999999", 30000}}) {
    setenv("ZEL_RELAY_IDLE_EXIT_MS", c.value, 1);
    EXPECT_EQ(RelaySettings::fromEnvironment().idleExitMs, c.expected) << c.value;
  }
  unsetenv("ZEL_RELAY_IDLE_EXIT_MS");
  RelaySettings defaults = RelaySettings::fromEnvironment();
  EXPECT_EQ(defaults.idleExitMs, 30000u);
  EXPECT_EQ(defaults.reapIntervalMs, 10000u);
  EXPECT_EQ(defaults.connectTimeoutMs, 10000u);
  EXPECT_EQ(defaults.replyTimeoutMs, 0u);
}

TEST(LocalMachine, OwnAddressesCountAndOther127AddressesDoNot) {
  EXPECT_TRUE(isLocalMachine(shared::ClientAddress::ip({127, 0, 0, 1}, 1761)));
  EXPECT_FALSE(isLocalMachine(shared::ClientAddress::ip({127, 0, 0, 2}, 1761)));
  EXPECT_FALSE(isLocalMachine(shared::ClientAddress::ip({192, 0, 2, 1}, 1761)));
  EXPECT_FALSE(
      isLocalMachine(shared::ClientAddress::ipx({0, 0, 0xAB, 0xCD}, {0, 0xC0, 0xF0, 1, 2, 3})));
  for (uint32_t address : hostNameAddresses()) {
    // hostNameAddresses yields 32-bit values with the first octet in the top byte, so 0xC0000201
    // becomes {192, 0, 2, 1}.
    shared::Ipv4 bytes = {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
                          static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
    EXPECT_TRUE(isLocalMachine(shared::ClientAddress::ip(bytes, 1761)));
  }
}

}  // namespace
}  // namespace zel::proxy
