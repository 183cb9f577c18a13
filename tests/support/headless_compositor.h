// A headless Wayland compositor (sway on its headless backend, drawing in
// memory, without input devices) for a test, in a private runtime folder;
// absent (socket() empty) when it cannot start. Its configuration writes the
// display's name and its command socket to a pipe once it serves clients,
// which the constructor waits for (or for the compositor's end). sway refuses to run as root:
// there it runs as nobody, in a folder that only nobody (and root) can
// enter. Ends with the object.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace zel::testing {

class HeadlessCompositor {
 public:
  HeadlessCompositor() {
    char folder[] = "/tmp/zel-wayland-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return;
    dir_ = folder;
    int fds[2];
    if (::pipe(fds) != 0) return;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);  // only the write end is handed on
    const bool root = ::geteuid() == 0;
    const uid_t nobody = 65534;
    {
      std::ofstream config(dir_ / "config");
      config << "output HEADLESS-1 resolution 1024x768\n"
             << "exec printf '%s\\n%s\\n' \"$WAYLAND_DISPLAY\" \"$SWAYSOCK\" >&" << fds[1] << "\n";
    }
    if (root && ::chown(dir_.c_str(), nobody, nobody) != 0) {
      closePipe(fds);
      return;
    }
    std::vector<std::string> args;
    if (root) {
      args = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    args.insert(args.end(), {"sway", "-c", (dir_ / "config").string()});
    std::vector<std::string> env{"XDG_RUNTIME_DIR=" + dir_.string(), "HOME=" + dir_.string(),
                                 "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
                                 "WLR_RENDERER=pixman"};
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      if (entry.starts_with("PATH=") || entry.starts_with("LANG=")) env.emplace_back(entry);
    }
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    if (::posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    ::close(fds[1]);
    // The two lines, once it serves; end of file when it ended first.
    std::string lines;
    pollfd p{fds[0], POLLIN, 0};
    while (pid_ > 0 && std::count(lines.begin(), lines.end(), '\n') < 2 &&
           ::poll(&p, 1, 30000) > 0) {
      char c = 0;
      if (::read(fds[0], &c, 1) != 1) break;
      lines += c;
    }
    ::close(fds[0]);
    const size_t end = lines.find('\n');
    if (end == std::string::npos || end == 0 || lines.back() != '\n') return;
    socket_ = (dir_ / lines.substr(0, end)).string();
    commandSocket_ = lines.substr(end + 1, lines.size() - end - 2);
  }
  ~HeadlessCompositor() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  HeadlessCompositor(const HeadlessCompositor&) = delete;
  HeadlessCompositor& operator=(const HeadlessCompositor&) = delete;

  // The path of its socket, for WAYLAND_DISPLAY.
  const std::string& socket() const { return socket_; }

  // Runs one of its commands (as its user would with a key binding); true
  // when it carried it out.
  bool command(const std::string& text) {
    std::vector<std::string> args{"swaymsg", "-q", "-s", commandSocket_, text};
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, "swaymsg", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  static void closePipe(int fds[2]) {
    ::close(fds[0]);
    ::close(fds[1]);
  }

  pid_t pid_ = -1;
  std::filesystem::path dir_;
  std::string socket_;
  std::string commandSocket_;
};

}  // namespace zel::testing
