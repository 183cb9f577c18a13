// A session bus of the test's own: dbus-daemon started with a configuration
// in the test's folder, listening in a private temporary folder (activating the services of
// `serviceDirectory` when one is given), ended by the destructor.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process/tests/probe_report.h"

extern char** environ;

namespace zel::launchers::testing {

class PrivateBus {
 public:
  PrivateBus(const std::filesystem::path& folder, const std::filesystem::path& serviceDirectory) {
    const std::filesystem::path config = folder / "bus.conf";
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n  <type>session</type>\n"
           "  <listen>unix:dir="
        << socketFolder_.path().string() << "</listen>\n"
        << (serviceDirectory.empty()
                ? std::string()
                : "  <servicedir>" + serviceDirectory.string() + "</servicedir>\n")
        << "  <policy context=\"default\">\n    <allow send_destination=\"*\" "
           "eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n    <allow receive_sender=\"*\"/>\n"
           "    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    std::string configArgument = "--config-file=" + config.string();
    char program[] = "dbus-daemon";
    char noFork[] = "--nofork";
    char printAddress[] = "--print-address=3";
    char* argv[] = {program, configArgument.data(), noFork, printAddress, nullptr};
    if (posix_spawnp(&pid_, program, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The address is the first line the daemon prints; end of file (the
    // daemon ended) ends the wait too.
    char c = 0;
    while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
      address_ += c;
    ::close(fds[0]);
  }
  ~PrivateBus() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  // A short private folder for the socket (a socket path is short).
  process::testing_support::TemporaryDirectory socketFolder_;
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace zel::launchers::testing
