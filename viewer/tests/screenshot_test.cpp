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
#include "viewer/tests/viewer_test_support.h"

namespace zel::viewer {
namespace {

using namespace std::chrono_literals;

// An Xvfb server for the test; absent when the program is not installed.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string displayFd = std::to_string(fds[1]);
    std::vector<std::string> args{"Xvfb", "-displayfd", displayFd,   "-screen",
                                  "0",    "800x600x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (pid_ > 0 && ::poll(&p, 1, 20000) > 0) {
      char c = 0;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      testing::exitCodeOf(pid_);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class ScreenshotTest : public testing::ViewerRegistryTest {};

TEST_F(ScreenshotTest, TheConnectedFrameOnARealXServer) {
  VirtualDisplay display;
  if (display.display().empty()) GTEST_SKIP() << "Xvfb is not available";
  refagent::AgentProfile profile;
  profile.machineName = "SCREEN-PC";
  profile.securityType = 0;
  zel::testing::AgentHost host(profile);

  const std::filesystem::path picture = scratch_ / "viewer.png";
  std::vector<std::string> environment{"DISPLAY=" + display.display(), "QT_QPA_PLATFORM=xcb",
                                       "ZEL_SCREENSHOT=" + picture.string()};
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    if (entry.starts_with("DISPLAY=") || entry.starts_with("QT_QPA_PLATFORM=")) continue;
    // The X keyboard library copies names that are not zero-terminated with
    // strndup, which strict string checks take for an overflow.
    if (entry.starts_with("ASAN_OPTIONS=")) entry += ":strict_string_checks=0";
    environment.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : environment)
    envp.push_back(e.data());
  envp.push_back(nullptr);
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
