/*
 * Scans /proc for zelrelay processes whose environment holds exactly this process's ZEL_NAMESPACE
 * entry, skipping ones already ended but not yet collected. stopProcess ends such a process
 * through a pidfd, so it can wait for a process it did not start, escalating from SIGTERM to
 * SIGKILL. A gtest global environment, registered during static initialisation, calls both in its
 * TearDown after every test has run. It does so only when the namespace begins with "ctest-".
 */
#include "tests/support/namespace_processes.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zel::testing {
namespace {

// Builds the entry in the form /proc/<pid>/environ stores it. An unset variable gives
// "ZEL_NAMESPACE=", which matches only processes where it is set but empty.
std::string namespaceVariable() {
  const char* space = std::getenv("ZEL_NAMESPACE");  // NOLINT(concurrency-mt-unsafe)
  return std::string("ZEL_NAMESPACE=") + (space != nullptr ? space : "");
}

// `environment` holds NUL-separated entries, and each must equal `variable` as a whole. So
// "ZEL_NAMESPACE=ab" does not match an entry "ZEL_NAMESPACE=abc". A last entry without a trailing
// NUL ends at the string's end.
bool hasVariable(const std::string& environment, const std::string& variable) {
  for (size_t at = 0; at < environment.size();) {
    size_t end = environment.find('\0', at);
    if (end == std::string::npos) end = environment.size();
    if (environment.compare(at, end - at, variable) == 0) return true;
    at = end + 1;
  }
  return false;
}

// Waits up to `timeoutMs` for the process behind `descriptor` to end.
bool endsWithin(int descriptor, int timeoutMs) {
  pollfd p{descriptor, POLLIN, 0};
  int ready = 0;
  // A pidfd becomes readable once its process has ended. A signal that interrupts poll is retried,
  // 0 means the timeout passed, and 1 means the process ended.
  while ((ready = poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
  }
  return ready == 1;
}

class LeftoverProxies : public ::testing::Environment {
 public:
  void TearDown() override {
    const char* space = std::getenv("ZEL_NAMESPACE");  // NOLINT(concurrency-mt-unsafe)
    // rfind with position 0 only tests whether the value starts with "ctest-".
    if (space == nullptr || std::string(space).rfind("ctest-", 0) != 0) return;
    for (pid_t pid : proxiesOfThisNamespace())
      stopProcess(pid);
  }
};

// Registered before main() runs; gtest owns the environment.
const ::testing::Environment* const kLeftoverProxies =
    ::testing::AddGlobalTestEnvironment(new LeftoverProxies);

}  // namespace

std::vector<pid_t> proxiesOfThisNamespace() {
  const std::string variable = namespaceVariable();
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Only directories named by digits alone are processes; "self", "sys" and the like are
    // skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    if (!std::getline(comm, command) || command != "zelrelay") continue;
    // An ended process that its parent has not collected yet does not count.
    std::ifstream stat(entry.path() / "stat");
    std::string state;
    std::getline(stat, state);
    // stat reads "pid (comm) state ...", and a command name may hold spaces or ')', so the state
    // is found two characters after the last ')'. In "41 (zelrelay) Z 1", the ')' is at 12 and
    // state[14] is 'Z'.
    const size_t close = state.rfind(')');
    if (close != std::string::npos && close + 2 < state.size() && state[close + 2] == 'Z') continue;
    std::ifstream environment(entry.path() / "environ");
    // A process whose environ cannot be read gives an empty string, so it never matches.
    const std::string all((std::istreambuf_iterator<char>(environment)), {});
    // stol cannot fail here, since the name was checked to be digits only.
    if (hasVariable(all, variable)) found.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return found;
}

bool stopProcess(pid_t pid) {
  // The descriptor stays tied to this process while it is waited on, which waitpid cannot do for a
  // process that is not our child. ESRCH means it is already gone, which counts as stopped.
  const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (descriptor < 0) return errno == ESRCH;
  kill(pid, SIGTERM);
  // Up to 30 s for SIGTERM and 30 s more after SIGKILL; false only if both waits time out.
  bool ended = endsWithin(descriptor, 30000);
  if (!ended) {
    kill(pid, SIGKILL);
    ended = endsWithin(descriptor, 30000);
  }
  close(descriptor);
  return ended;
}

}  // namespace zel::testing
