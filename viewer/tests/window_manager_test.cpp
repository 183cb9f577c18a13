// The viewer under a real X server with a window manager that frames its
// windows: the place the frame saves at its close brings it back to the same
// place at the next start, however often it is started and closed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "refagent/reference_agent.h"
#include "tests/connect_test_support.h"
#include "tests/support/virtual_display.h"
#include "viewer/container_settings.h"
#include "viewer/tests/viewer_test_support.h"
#include "viewer/tests/x_program_environment.h"

namespace zel::viewer {
namespace {

using namespace std::chrono_literals;
using testing::environmentOn;
using testing::pointersOf;
using zel::testing::VirtualDisplay;

// A window manager (openbox) on the display; ready() once it has started and
// manages windows (it says so by running its start-up command).
class WindowManager {
 public:
  WindowManager(const std::string& display, const std::filesystem::path& scratch) {
    const std::filesystem::path fifo = scratch / "wm-ready";
    if (::mkfifo(fifo.c_str(), 0600) != 0) return;
    // Opened before the writer exists, so that the wait below is a poll.
    const int ready = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (ready < 0) return;
    std::vector<std::string> args{"openbox", "--sm-disable", "--startup",
                                  "sh -c 'echo ready > \"" + fifo.string() + "\"'"};
    std::vector<char*> argv = pointersOf(args);
    std::vector<std::string> environment = environmentOn(display);
    std::vector<char*> envp = pointersOf(environment);
    if (posix_spawnp(&pid_, "openbox", nullptr, nullptr, argv.data(), envp.data()) != 0) {
      pid_ = -1;
    }
    pollfd p{ready, POLLIN, 0};
    char c = 0;
    ready_ = pid_ > 0 && ::poll(&p, 1, 30000) > 0 && ::read(ready, &c, 1) == 1;
    ::close(ready);
  }
  ~WindowManager() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      testing::exitCodeOf(pid_);
    }
  }
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Waits until `file` appears in its folder (the viewer writes the picture
// under another name and renames it), at most `timeout`.
bool waitForFile(const std::filesystem::path& file, std::chrono::milliseconds timeout) {
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0) return false;
  const bool watching =
      ::inotify_add_watch(watch, file.parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) >= 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (watching && !std::filesystem::exists(file)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{watch, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char events[4096];
    while (::read(watch, events, sizeof events) > 0) {
    }
  }
  ::close(watch);
  return std::filesystem::exists(file);
}

class WindowManagerTest : public testing::ViewerRegistryTest {};

TEST_F(WindowManagerTest, TheFrameComesBackToThePlaceItWasClosedAt) {
  VirtualDisplay display;
  if (display.display().empty()) GTEST_SKIP() << "Xvfb is not available";
  WindowManager manager(display.display(), scratch_);
  if (!manager.ready()) GTEST_SKIP() << "openbox is not available";
  refagent::AgentProfile profile;
  profile.machineName = "PLACE-PC";
  profile.securityType = 0;
  zel::testing::AgentHost host(profile);

  // Each start shows the frame where the last close left it; the picture
  // the viewer saves once connected tells that the frame is shown and
  // framed by the window manager.
  std::vector<std::array<int32_t, 4>> places;
  for (int start = 0; start < 4; ++start) {
    const std::filesystem::path picture = scratch_ / ("viewer-" + std::to_string(start) + ".png");
    std::vector<std::string> environment =
        environmentOn(display.display(), {"ZEL_SCREENSHOT=" + picture.string()});
    std::vector<char*> envp = pointersOf(environment);
    const pid_t viewer =
        testing::startBuildProgram("zelconsole", {"-A" + host.text()}, envp.data());
    ASSERT_GT(viewer, 0);
    ASSERT_TRUE(waitForFile(picture, 60s)) << "start " << start;
    ::kill(viewer, SIGTERM);
    ASSERT_EQ(testing::exitCodeOf(viewer), 0);
    const FramePlacement saved = loadFramePlacement(100000, 100000);
    ASSERT_TRUE(saved.rectangle.has_value()) << "start " << start;
    places.push_back(*saved.rectangle);
  }
  // The first start has no saved place yet; from then on it stays.
  for (size_t i = 2; i < places.size(); ++i) {
    EXPECT_EQ(places[i], places[1])
        << "start " << i << " saved " << places[i][0] << "," << places[i][1] << " " << places[i][2]
        << "," << places[i][3] << " after " << places[1][0] << "," << places[1][1] << " "
        << places[1][2] << "," << places[1][3];
  }
}

}  // namespace
}  // namespace zel::viewer
