// An Xvfb server for a test, on a display number it picks itself; absent
// (display() empty) when the program is not installed. Ends with the object.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace zel::testing {

class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    // With -displayfd, Xvfb picks a free display number itself and writes it, followed by a
    // newline, to this descriptor.
    const std::string displayFd = std::to_string(fds[1]);
    std::vector<std::string> args{"Xvfb", "-displayfd", displayFd,   "-screen",
                                  "0",    "800x600x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawnp searches PATH; a missing program leaves pid_ at -1, so the read loop is skipped
    // and display_ stays empty.
    if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Reads one byte at a time until the newline, 20 s of silence, or end of file. End of file
    // comes when Xvfb exits, since the parent's write end was closed above.
    while (pid_ > 0 && ::poll(&p, 1, 20000) > 0) {
      char c = 0;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~VirtualDisplay() {
    // Only a started server is signalled, and it is waited for so no zombie remains.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace zel::testing
