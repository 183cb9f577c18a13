#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "remoteview/session/session_thread.h"

#include "remoteview/session/session_params.h"
#include "remoteview/tests/view_fixture.h"

namespace zel::remoteview {
namespace {

using testing::Bytes;
using testing::ViewFixture;

TEST(SessionLoop, FirstIterationBuildsTheDrawingStateAndSendsParameters) {
  ViewFixture f;
  f.transport.setVersion(2096);
  startSession(f.session);
  EXPECT_EQ(f.session.stream.mode.load(), SessionMode::DisplayOrders);
  f.transport.push(Bytes{130}.i16(64).i16(32));
  sessionLoopStep(f.session);
  const auto sent = f.transport.sent();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].size(), kSessionParamsSize + 2);
  EXPECT_EQ(sent[0][0], UP_SESSION_PARAMS);
  EXPECT_EQ(sent[0][kSessionParamsSize], UP_EOS_LOCK);
  ASSERT_NE(f.session.screen.offscreen(), nullptr);
  EXPECT_EQ(f.session.screen.offscreen()->width(), 64);
}

TEST(SessionLoop, TextModeAgentStartsInModeTwo) {
  ViewFixture f;
  f.transport.setOsType(kOsTextMode);
  startSession(f.session);
  EXPECT_EQ(f.session.stream.mode.load(), SessionMode::TextMode);
}

TEST(SessionLoop, OneFlushPerIteration) {
  ViewFixture f;
  startSession(f.session);
  sessionLoopStep(f.session);  // parameters
  const uint8_t refresh[] = {UP_REFRESH_ALL};
  f.session.upstream.append(refresh);
  f.session.upstream.append(refresh);
  sessionLoopStep(f.session);
  sessionLoopStep(f.session);  // nothing gathered: nothing sent
  const auto sent = f.transport.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], (std::vector<uint8_t>{UP_REFRESH_ALL, UP_REFRESH_ALL}));
}

TEST(SessionLoop, ViewResetTwiceFollowsTheOsType) {
  ViewFixture f;
  startSession(f.session);
  sessionLoopStep(f.session);
  f.transport.setOsType(kOsTextMode);
  f.transport.pushNotification(kReceiveViewReset);
  EXPECT_TRUE(sessionLoopStep(f.session));
  EXPECT_EQ(f.session.stream.mode.load(), SessionMode::TextMode);
  EXPECT_TRUE(f.session.stream.reinitialise);
  f.transport.setOsType(2);
  f.transport.pushNotification(kReceiveViewReset);
  f.session.stream.mode = SessionMode::DisplayOrders;
  EXPECT_TRUE(sessionLoopStep(f.session));
  EXPECT_EQ(f.session.stream.mode.load(), SessionMode::DisplayOrders);
  EXPECT_EQ(f.transport.resets(), 2);
  ASSERT_EQ(f.host.statuses.size(), 2u);
  EXPECT_EQ(f.host.statuses[0], "Transitioning between hardware and software agents...");
}

TEST(SessionLoop, SessionEndNotification) {
  struct Case {
    int32_t osType;
    bool keepsRunning;
  };
  for (const Case c : {Case{kOsNoHandle, false}, Case{kOsType4, false}, Case{2, true}}) {
    ViewFixture f;
    f.transport.setOsType(c.osType);
    f.session.stream.mode = SessionMode::DisplayOrders;
    f.session.stream.osType = c.osType;
    f.transport.pushNotification(kReceiveSessionEnd);
    EXPECT_EQ(sessionLoopStep(f.session), c.keepsRunning) << c.osType;
    if (c.keepsRunning) {
      EXPECT_EQ(f.session.stream.mode.load(), SessionMode::TextMode);
    }
  }
}

TEST(SessionLoop, TransportFailureAndSendFailureEndTheLoop) {
  ViewFixture f;
  startSession(f.session);
  f.transport.pushNotification(kReceiveFailed);
  EXPECT_FALSE(sessionLoopStep(f.session));

  ViewFixture g;
  startSession(g.session);
  g.transport.setSendFails(true);
  EXPECT_FALSE(sessionLoopStep(g.session));  // the parameters cannot be sent
}

TEST(SessionLoop, SessionEndOrderEndsAfterTheIteration) {
  ViewFixture f;
  startSession(f.session);
  f.transport.push(Bytes{164, 130});
  EXPECT_FALSE(sessionLoopStep(f.session));
  EXPECT_TRUE(f.session.stream.stopAcknowledged);
}

TEST(SessionLoop, AgentSwitchSkipsTheFlushAndEntersModeTwo) {
  ViewFixture f;
  startSession(f.session);
  sessionLoopStep(f.session);
  const uint8_t refresh[] = {UP_REFRESH_ALL};
  f.session.upstream.append(refresh);
  f.transport.push(Bytes{138});
  EXPECT_TRUE(sessionLoopStep(f.session));
  EXPECT_EQ(f.session.stream.mode.load(), SessionMode::TextMode);
  EXPECT_EQ(f.transport.sent().size(), 1u);  // the refresh stays gathered
  // In mode 2 with an agent that is gone (OS type 8) the loop returns to
  // display orders and rebuilds the drawing state.
  f.session.stream.osType = kOsNoHandle;
  sessionLoopStep(f.session);
  EXPECT_EQ(f.session.stream.mode.load(), SessionMode::DisplayOrders);
  EXPECT_TRUE(f.session.stream.reinitialise);
}

TEST(SessionLoop, StopFromAnotherThreadEndsTheLoop) {
  ViewFixture f;
  std::thread loop([&] { runSessionLoop(f.session); });
  f.session.requestStop();
  loop.join();
  EXPECT_TRUE(f.host.postedMessage(WindowMessage::SessionEnded));
  EXPECT_TRUE(f.host.postedMessage(WindowMessage::SuperMaximize));
  EXPECT_EQ(f.session.container, nullptr);
}

// A loop on its own thread whose receive waits far longer than any test
// deadline, so that only a wake ends a quiet cycle.
struct RunningLoop {
  RunningLoop() {
    f.session.settings.receiveTimeoutMs = 10 * 60 * 1000;
    thread.start(f.session);
  }
  ViewFixture f;
  SessionThread thread;
};

constexpr auto kGenerous = std::chrono::seconds(60);

TEST(SessionLoop, GatheredInputEndsTheReceiveWaitAndLeavesInThatCycle) {
  using Record = std::vector<uint8_t>;
  const Record key = {UP_KEY, 0x41, 0x1E, 0x00};
  const Record prefix = {UP_KEY, 0xE0, 0xE0, 0x00};
  const Record move = {UP_MOUSE, 0x00, 0x10, 0x00, 0x20, 0x00};
  struct Case {
    const char* name;
    std::function<void(SendBuffer&)> gather;
    Record expected;
  };
  const Case cases[] = {
      {"key", [&](SendBuffer& b) { b.append(key); }, key},
      {"extended key",
       [&](SendBuffer& b) {
         b.appendAll({prefix, key});
       },
       {UP_KEY, 0xE0, 0xE0, 0x00, UP_KEY, 0x41, 0x1E, 0x00}},
      {"mouse move", [&](SendBuffer& b) { b.appendMouseMove(move); }, move},
  };
  for (const Case& c : cases) {
    RunningLoop loop;
    FeedTransport& agent = loop.f.transport;
    // The session parameters of the first cycle, then a quiet wait.
    ASSERT_TRUE(agent.waitForSent(1, std::chrono::steady_clock::now() + kGenerous)) << c.name;
    c.gather(loop.f.session.upstream);
    ASSERT_TRUE(agent.waitForSent(2, std::chrono::steady_clock::now() + kGenerous)) << c.name;
    EXPECT_EQ(agent.sent()[1], c.expected) << c.name;
    // Stopping wakes the wait as well; the thread is joined here.
    loop.thread.stop();
    EXPECT_EQ(loop.f.session.upstream.length(), 0u) << c.name;
  }
}

TEST(SessionLoop, AFloodOfInputDoesNotHoldBackWaitingOrders) {
  ViewFixture f;
  f.session.settings.receiveTimeoutMs = 10 * 60 * 1000;
  constexpr uint64_t kMessages = 200;
  for (uint64_t n = 0; n < kMessages; ++n) {
    f.transport.push(Bytes{130}.i16(64).i16(32));
  }
  f.transport.closeWhenDrained();
  // Moves come as fast as a thread can make them, each waking the loop,
  // while the orders wait: the loop still draws every message and ends when
  // they are drained.
  std::atomic<bool> flooding{true};
  std::thread input([&] {
    uint8_t move[] = {UP_MOUSE, 0, 0, 0, 0, 0};
    for (uint8_t x = 0; flooding; ++x) {
      move[1] = x;
      f.session.upstream.appendMouseMove(move);
    }
  });
  auto loop = std::async(std::launch::async, [&] { runSessionLoop(f.session); });
  const bool drained = loop.wait_for(kGenerous) == std::future_status::ready;
  if (!drained) f.session.requestStop();
  loop.get();
  flooding = false;
  input.join();
  EXPECT_TRUE(drained);
  EXPECT_EQ(f.session.stream.ordersRun.load(), kMessages);
  EXPECT_EQ(f.transport.pending(), 0u);
}

TEST(SessionLoop, NoticeIsClosedAfterItsTime) {
  ViewFixture f;
  f.session.screen.noticeDisplayMs = 1;
  f.session.screen.noticeShownAt = 0;
  f.session.screen.noticeShown = true;
  f.session.stream.mode = SessionMode::DisplayOrders;
  sessionLoopStep(f.session);
  EXPECT_TRUE(f.host.postedMessage(WindowMessage::CloseNotice));
  EXPECT_FALSE(f.session.screen.noticeShown);
}

TEST(SessionLoop, ClipboardStartForNewAgents) {
  struct Hooks : SessionHooks {
    bool clipboardAvailable() const override { return true; }
  } hooks;
  for (int32_t version : {2079, 2080}) {
    FeedTransport transport;
    testing::RecordingHost host;
    ViewSession s(transport, host, gdi::Display::trueColor(), &hooks);
    transport.setVersion(version);
    reinitialiseDrawing(s);
    EXPECT_EQ(host.postedMessage(WindowMessage::ClipboardStart), version >= 2080) << version;
  }
}

}  // namespace
}  // namespace zel::remoteview
