// An Xvfb server of a test's own, on a display it picks itself.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "viewer/tests/viewer_test_support.h"

namespace zel::viewer::testing {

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
      exitCodeOf(pid_);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The environment of a program on `display`, with the test's own settings.
inline std::vector<std::string> environmentOn(const std::string& display,
                                              const std::vector<std::string>& extra = {}) {
  std::vector<std::string> environment{"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"};
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    if (entry.starts_with("DISPLAY=") || entry.starts_with("QT_QPA_PLATFORM=")) continue;
    // The X keyboard library copies names that are not zero-terminated with
    // strndup, which strict string checks take for an overflow.
    if (entry.starts_with("ASAN_OPTIONS=")) entry += ":strict_string_checks=0";
    environment.push_back(entry);
  }
  environment.insert(environment.end(), extra.begin(), extra.end());
  return environment;
}

inline std::vector<char*> pointersOf(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings)
    pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace zel::viewer::testing
