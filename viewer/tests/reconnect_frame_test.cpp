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

#include "refagent/reference_agent.h"
#include "tests/connect_test_support.h"
#include "tests/support/namespace_processes.h"
#include "viewer/connection_notice.h"
#include "viewer/main_frame.h"
#include "viewer/remote_view_host.h"
#include "viewer/tests/viewer_test_support.h"

namespace zel::viewer {
namespace {

constexpr int kWaitMs = 90000;

class ReconnectFrameTest : public testing::ViewerRegistryTest {
 protected:
  std::unique_ptr<MainFrame> openViewing(zel::testing::AgentHost& host) {
    EXPECT_EQ(testing::runRegistrationStep(
                  {(testing::testProgramDirectory() / "libzelscreen.so").string()}),
              0);
    auto frame = testing::openFrame("-A" + host.text() + " -cR");
    EXPECT_TRUE(viewing(*frame));
    return frame;
  }
  static bool viewing(MainFrame& frame) {
    return QTest::qWaitFor(
        [&] {
          return frame.remoteViewHost()->sessionRunning() &&
                 frame.connection().phase == ConnectionPhase::kViewing;
        },
        kWaitMs);
  }
  static bool reconnecting(MainFrame& frame) {
    return QTest::qWaitFor(
        [&] { return frame.connection().phase == ConnectionPhase::kReconnecting; }, kWaitMs);
  }
  static refagent::AgentProfile profile() {
    refagent::AgentProfile p;
    p.machineName = "BACK-PC";
    p.securityType = 0;
    return p;
  }
};

TEST_F(ReconnectFrameTest, ARestartedAgentComesBackWithReconnectAndCancelStopsTrying) {
  zel::testing::AgentHost host(profile());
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
  zel::testing::AgentHost host(profile());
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
