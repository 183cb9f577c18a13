// The viewer under a real X server: Xvfb on a display it picks itself,
// zelconsole started with -A against the reference agent, and the screenshot
// the viewer saves once its session has started.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "refagent/reference_agent.h"
#include "tests/connect_test_support.h"
#include "tests/support/virtual_display.h"
#include "viewer/tests/viewer_test_support.h"
#include "viewer/tests/x_program_environment.h"

namespace zel::viewer {
namespace {

using namespace std::chrono_literals;

using zel::testing::VirtualDisplay;

class ScreenshotTest : public testing::ViewerRegistryTest {};

TEST_F(ScreenshotTest, TheConnectedFrameOnARealXServer) {
  VirtualDisplay display;
  if (display.display().empty()) GTEST_SKIP() << "Xvfb is not available";
  refagent::AgentProfile profile;
  profile.machineName = "SCREEN-PC";
  profile.securityType = 0;
  zel::testing::AgentHost host(profile);

  const std::filesystem::path picture = scratch_ / "viewer.png";
  std::vector<std::string> environment =
      testing::environmentOn(display.display(), {"ZEL_SCREENSHOT=" + picture.string()});
  std::vector<char*> envp = testing::pointersOf(environment);
  const pid_t viewer = testing::startBuildProgram("zelconsole", {"-A" + host.text()}, envp.data());
  ASSERT_GT(viewer, 0);
  // The viewer writes the picture whole under another name and renames it.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!std::filesystem::exists(picture) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  ::kill(viewer, SIGTERM);
  EXPECT_EQ(testing::exitCodeOf(viewer), 0);
  EXPECT_TRUE(host.agent().waitFor([](const auto& c) { return c.endSessions == 1; }, 30s));

  ASSERT_TRUE(std::filesystem::exists(picture));
  const QImage image(QString::fromStdString(picture.string()));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(800, 600));
  // The frame is drawn: many colours, the connected icon's green among them.
  std::set<QRgb> colours;
  bool green = false;
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) {
      const QColor c = image.pixelColor(x, y);
      colours.insert(c.rgb());
      green = green || (c.green() > 150 && c.red() < 90 && c.blue() < 110);
    }
  }
  EXPECT_GT(colours.size(), 20u);
  EXPECT_TRUE(green) << "the status icon shows the connection";
}

}  // namespace
}  // namespace zel::viewer
