// zelconsole as a program: every rejected command line ends it at once with
// code 0 and no window; a running viewer answers other processes and closes
// cleanly on SIGTERM, saving its settings.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QTest>
#include <chrono>
#include <thread>

#include "platform/registry/registry.h"
#include "viewer/container_settings.h"
#include "viewer/external_endpoint.h"
#include "viewer/tests/viewer_test_support.h"

namespace zel::viewer {
namespace {

using namespace std::chrono_literals;

class ZelconsoleProcessTest : public testing::ViewerRegistryTest {};

TEST_F(ZelconsoleProcessTest, RejectedCommandLinesEndAtOnceWithCodeZero) {
  // No display: a viewer that tried to make a window would fail.
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::unsetenv("DISPLAY");
  const std::vector<std::vector<std::string>> rejected{
      {"-?"}, {"-A", "10.1.2.3"}, {"10.1.2.3"}, {"-X"}, {"-T9:30"}, {"-T9:30", "-cChatting"}};
  for (const auto& arguments : rejected) {
    EXPECT_EQ(testing::exitCodeOf(testing::startBuildProgram("zelconsole", arguments)), 0)
        << arguments.front();
  }
  // -S is written although -T then finds nothing to do.
  EXPECT_EQ(testing::exitCodeOf(
                testing::startBuildProgram("zelconsole", {"-S\"core.example\"", "-T10:00"})),
            0);
  EXPECT_EQ(registry::readText(registry::Hive::kLocalMachine, kContainerKey, "CoreServer"),
            "core.example");
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

TEST_F(ZelconsoleProcessTest, ARunningViewerAnswersAndClosesOnSigterm) {
  const pid_t viewer = testing::startBuildProgram("zelconsole", {"-A127.77.9.1", "-cR"});
  ASSERT_GT(viewer, 0);
  const std::filesystem::path endpoint = viewerEndpointPath(viewer);
  ViewerAddress answer;
  bool answered = false;
  for (int i = 0; i < 600 && !answered; ++i) {
    answered = queryViewerAddress(endpoint, answer, 1000);
    if (!answered) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(answered);
  EXPECT_EQ(answer.address, "127.77.9.1");
  ::kill(viewer, SIGTERM);
  EXPECT_EQ(testing::exitCodeOf(viewer), 0);
  EXPECT_EQ(registry::readNumber(registry::Hive::kLocalMachine, kContainerKey, "style"), 1u);
  EXPECT_FALSE(std::filesystem::exists(endpoint)) << "the endpoint goes with the viewer";
}

}  // namespace
}  // namespace zel::viewer
