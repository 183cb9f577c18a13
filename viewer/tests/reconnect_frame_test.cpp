// Reconnect in the frame, live: the reference agent behind the real proxy.
// A view whose agent stops shows the lost connection with a countdown,
// Reconnect and Cancel, and comes back once the agent is there again; a
// killed proxy is started anew by the transport and the view comes back by
// itself.
#include <gtest/gtest.h>
#include <signal.h>

#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <string>

#include "tests/support/namespace_processes.h"
#include "viewer/connection_notice.h"
#include "viewer/main_frame.h"
#include "viewer/remote_view_host.h"
#include "viewer/tests/viewing_frame_test.h"

namespace zel::viewer {
namespace {

class ReconnectFrameTest : public testing::ViewingFrameTest {
 protected:
  static bool reconnecting(MainFrame& frame) {
    return QTest::qWaitFor(
        [&] { return frame.connection().phase == ConnectionPhase::kReconnecting; },
        testing::kViewWaitMs);
  }
};

TEST_F(ReconnectFrameTest, ARestartedAgentComesBackWithReconnectAndCancelStopsTrying) {
  zel::testing::AgentHost host(agentProfile("BACK-PC"));
  auto frame = openViewing(host);
  const auto closeAnyway = qScopeGuard([&] { frame->close(); });
  ConnectionNotice* notice = frame->remoteViewHost()->notice();

  host.agent().stop();
  ASSERT_TRUE(reconnecting(*frame));
  EXPECT_TRUE(notice->isVisible());
  EXPECT_TRUE(notice->headline().contains("was lost")) << notice->headline().toStdString();
  EXPECT_TRUE(notice->detail().contains("Reconnecting")) << notice->detail().toStdString();
  EXPECT_TRUE(notice->reconnectButton()->isVisible());
  EXPECT_TRUE(notice->cancelButton()->isVisible());
  EXPECT_FALSE(notice->retryButton()->isVisible());

  std::string error;
  ASSERT_TRUE(host.agent().start(&error)) << error;
  QTest::mouseClick(notice->reconnectButton(), Qt::LeftButton);
  ASSERT_TRUE(viewing(*frame)) << "the view comes back on the restarted agent";
  EXPECT_FALSE(notice->isVisible());

  // Lost again, and the operator gives up: no more attempts, Retry offered.
  host.agent().stop();
  ASSERT_TRUE(reconnecting(*frame));
  QTest::mouseClick(notice->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(frame->connection().phase, ConnectionPhase::kLost);
  EXPECT_TRUE(notice->retryButton()->isVisible());
  EXPECT_FALSE(notice->reconnectButton()->isVisible());
}

TEST_F(ReconnectFrameTest, AKilledProxyIsReplacedAndTheViewComesBackByItself) {
  zel::testing::AgentHost host(agentProfile("BACK-PC"));
  auto frame = openViewing(host);
  const auto closeAnyway = qScopeGuard([&] { frame->close(); });
  const std::vector<pid_t> proxies = zel::testing::proxiesOfThisNamespace();
  ASSERT_FALSE(proxies.empty());
  for (pid_t pid : proxies)
    ::kill(pid, SIGKILL);
  ASSERT_TRUE(reconnecting(*frame));
  ASSERT_TRUE(viewing(*frame)) << "the countdown's attempt connects again";
  EXPECT_FALSE(frame->remoteViewHost()->notice()->isVisible());
}

}  // namespace
}  // namespace zel::viewer
