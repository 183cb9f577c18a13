#include <gtest/gtest.h>

#include <thread>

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
