// `cmake --install` of this build into a prefix of the test's own: every
// deliverable lands in lib/zel with run paths of its own directory and finds
// its libraries there, the operator's commands get links in bin/, the
// component libraries are registered with their installed files, and an
// installed program runs from the prefix (zelquery through the installed
// zellink and the proxy it starts beside itself). A staged installation
// (DESTDIR) leaves the registration to the machine it is unpacked on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/components/class_registry.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_dir_fixture.h"
#include "tests/connect_test_support.h"
#include "tests/support/namespace_processes.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> splitList(std::string_view text) {
  std::vector<std::string> items;
  std::stringstream in{std::string(text)};
  for (std::string item; std::getline(in, item, ':');) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

struct Outcome {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

// Starts a program with the test's environment less the names in `unset` and
// with `extra` added; its output goes to `outputFd` when that is given.
pid_t start(const std::vector<std::string>& command, const std::vector<std::string>& extra = {},
            const std::vector<std::string>& unset = {}, int outputFd = -1) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    bool drop = false;
    for (const std::string& name : unset)
      drop = drop || entry.starts_with(name + "=");
    for (const std::string& added : extra)
      drop = drop || entry.starts_with(added.substr(0, added.find('=') + 1));
    if (!drop) environment.push_back(entry);
  }
  environment.insert(environment.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  for (std::string& e : environment)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments = command;
  std::vector<char*> argv;
  for (std::string& a : arguments)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outputFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
  }
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit code of a started program; -1 when it did not exit normally.
int exitCodeOf(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program to its end (see start) and collects what it prints.
Outcome run(const std::vector<std::string>& command, const std::vector<std::string>& extra = {},
            const std::vector<std::string>& unset = {}) {
  Outcome outcome;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return outcome;
  const pid_t pid = start(command, extra, unset, fds[1]);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    outcome.output = "cannot start " + command.front();
    return outcome;
  }
  char chunk[4096];
  for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    outcome.output.append(chunk, static_cast<size_t>(n));
  }
  close(fds[0]);
  outcome.exitCode = exitCodeOf(pid);
  return outcome;
}

bool isElfFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char magic[4] = {};
  return fs::is_regular_file(file) && in.read(magic, 4) &&
         std::string(magic, 4) ==
             "\x7F"
             "ELF";
}

// The run paths of an ELF file (RUNPATH or RPATH entries), as readelf shows them.
std::vector<std::string> runPaths(const fs::path& file) {
  const Outcome dynamic = run({"readelf", "-d", file.string()});
  std::vector<std::string> paths;
  std::istringstream lines(dynamic.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("(RUNPATH)") == std::string::npos && line.find("(RPATH)") == std::string::npos) {
      continue;
    }
    const size_t open = line.find('[');
    const size_t close = line.rfind(']');
    if (open == std::string::npos || close == std::string::npos) continue;
    for (const std::string& path : splitList(line.substr(open + 1, close - open - 1)))
      paths.push_back(path);
  }
  return paths;
}

// What the dynamic loader finds for each library the file needs: name -> file.
std::vector<std::pair<std::string, std::string>> resolvedLibraries(const fs::path& file) {
  const Outcome listing = run({"ldd", file.string()}, {}, {"LD_LIBRARY_PATH", "LD_PRELOAD"});
  std::vector<std::pair<std::string, std::string>> found;
  std::istringstream lines(listing.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t arrow = line.find(" => ");
    if (arrow == std::string::npos) continue;
    std::string name = line.substr(0, arrow);
    name.erase(0, name.find_first_not_of(" \t"));
    std::string target = line.substr(arrow + 4);
    target = target.substr(0, target.find(" ("));
    found.emplace_back(name, target);
  }
  return found;
}

class Installation : public zel::registry::testing::RegistryDirTest {
 protected:
  // cmake --install of this build; `environment` adds DESTDIR and the like.
  Outcome install(const fs::path& prefix, const std::vector<std::string>& environment = {}) {
    return run({ZEL_CMAKE_COMMAND, "--install", ZEL_BUILD_DIRECTORY, "--prefix", prefix.string()},
               environment);
  }
};

TEST_F(Installation, EveryDeliverableRunsFromThePrefixAndIsRegisteredThere) {
  const fs::path prefix = scratch_ / "prefix";
  const Outcome installed = install(prefix);
  ASSERT_EQ(installed.exitCode, 0) << installed.output;
  const fs::path directory = prefix / ZEL_INSTALL_SUBDIRECTORY;

  // Every deliverable is there, zellink's companions (the proxy it starts and
  // the dialog library it loads by name) beside it.
  const std::vector<std::string> deliverables = splitList(ZEL_INSTALLED_FILES);
  std::set<std::string> expected(deliverables.begin(), deliverables.end());
  expected.insert({"zelrelay", "libzellinkui.so", "zelregsvr"});
  for (const std::string& file : expected)
    EXPECT_TRUE(fs::exists(directory / file)) << file;

  // Each program and library looks for its libraries in its own directory
  // only, and finds ours there.
  int elfFiles = 0;
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (!isElfFile(entry.path())) continue;
    ++elfFiles;
    const std::string file = entry.path().filename().string();
    EXPECT_EQ(runPaths(entry.path()), std::vector<std::string>{"$ORIGIN"}) << file;
    for (const auto& [name, found] : resolvedLibraries(entry.path())) {
      EXPECT_NE(found, "not found") << file << " needs " << name;
      if (name.starts_with("libzel")) {
        EXPECT_EQ(fs::path(found), directory / name) << file << " needs " << name;
      }
    }
  }
  EXPECT_GE(elfFiles, static_cast<int>(expected.size()));

  // The operator's commands are linked into bin/.
  for (const char* command : {"zelconsole", "zelreg", "zelquery"}) {
    EXPECT_EQ(fs::canonical(prefix / "bin" / command), fs::canonical(directory / command))
        << command;
  }

  // The keyboard filter's units: its socket starts the installed service.
  const fs::path units = prefix / "lib" / "systemd" / "system";
  EXPECT_TRUE(fs::exists(units / "zelkbd.socket"));
  std::ifstream serviceUnit(units / "zelkbd.service");
  const std::string unitText((std::istreambuf_iterator<char>(serviceUnit)),
                             std::istreambuf_iterator<char>());
  EXPECT_NE(unitText.find("ExecStart=" + (directory / "zelkbd").string() + " "), std::string::npos)
      << unitText;

  // The registration step named the installed files as the classes' servers.
  std::set<std::string> servers;
  const std::optional<zel::registry::Key> classes =
      zel::registry::Key::open(zel::registry::Hive::kClassesRoot, "CLSID");
  ASSERT_TRUE(classes.has_value()) << installed.output;
  for (const std::string& classId : classes->subkeyNames()) {
    const std::optional<fs::path> server = zel::components::serverLibraryOf(classId);
    ASSERT_TRUE(server.has_value()) << classId;
    EXPECT_EQ(server->parent_path(), directory) << classId;
    EXPECT_TRUE(fs::exists(*server)) << *server;
    servers.insert(server->filename().string());
  }
  for (const std::string& library : splitList(ZEL_COMPONENT_FILES))
    EXPECT_EQ(servers.count(library), 1u) << library << " is not registered";

  // The installed zelquery reaches an agent through the installed zellink and
  // the proxy that it starts from its own directory.
  zel::refagent::AgentProfile profile;
  profile.machineName = "INSTALLED-PC";
  profile.securityType = 0;
  zel::testing::AgentHost host(profile);
  const Outcome query = run({(prefix / "bin" / "zelquery").string(), host.text()});
  EXPECT_EQ(query.exitCode, 0) << query.output;
  EXPECT_NE(query.output.find("INSTALLED-PC"), std::string::npos) << query.output;

  // The installed viewer creates the session-information control from its
  // registration, which connects to the agent; SIGTERM closes it cleanly.
  const pid_t viewer = start({(prefix / "bin" / "zelconsole").string(), "-A" + host.text()});
  ASSERT_GT(viewer, 0);
  EXPECT_TRUE(host.agent().waitFor([](const auto& c) { return c.sessionActive; }, 60s));
  kill(viewer, SIGTERM);
  EXPECT_EQ(exitCodeOf(viewer), 0);
  EXPECT_TRUE(host.agent().waitFor([](const auto& c) { return c.endSessions == 1; }, 30s));
  const std::vector<pid_t> proxies = zel::testing::proxiesOfThisNamespace();
  EXPECT_EQ(proxies.size(), 1u);
  for (pid_t proxy : proxies) {
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(proxy) + "/exe", ec),
              directory / "zelrelay");
    EXPECT_TRUE(zel::testing::stopProcess(proxy));
  }
}

TEST_F(Installation, AStagedInstallationLeavesTheRegistrationToItsMachine) {
  const fs::path stage = scratch_ / "stage";
  const Outcome installed = install("/opt/zel", {"DESTDIR=" + stage.string()});
  ASSERT_EQ(installed.exitCode, 0) << installed.output;
  const fs::path directory = stage / "opt/zel" / ZEL_INSTALL_SUBDIRECTORY;
  EXPECT_TRUE(isElfFile(directory / "zelconsole"));
  EXPECT_EQ(runPaths(directory / "libzellink.so"), std::vector<std::string>{"$ORIGIN"});
  EXPECT_EQ(fs::read_symlink(stage / "opt/zel/bin/zelconsole"),
            fs::path("..") / ZEL_INSTALL_SUBDIRECTORY / "zelconsole");
  EXPECT_FALSE(zel::registry::Key::open(zel::registry::Hive::kClassesRoot, "CLSID").has_value());
  EXPECT_NE(
      installed.output.find(std::string("/opt/zel/") + ZEL_INSTALL_SUBDIRECTORY + "/zelregsvr"),
      std::string::npos)
      << installed.output;
}

}  // namespace
