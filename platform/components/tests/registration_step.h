// Runs zelregsvr, the registration step of component libraries, from the
// test program's own directory, for tests that register libraries in their
// own registry (ZEL_REGISTRY_DIR, which the child inherits).
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace zel::components::testing {

inline std::filesystem::path testProgramDirectory() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// Starts the program `name` of the test's directory; -1 when it cannot start.
inline pid_t startBuildProgram(const std::string& name, const std::vector<std::string>& arguments,
                               char** environment = environ) {
  const std::string program = (testProgramDirectory() / name).string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environment) != 0) {
    return -1;
  }
  return pid;
}

// The exit code of a started program; -1 when it did not exit normally.
inline int exitCodeOf(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// zelregsvr's exit status with `arguments` ("-u" and library files).
inline int runRegistrationStep(const std::vector<std::string>& arguments) {
  return exitCodeOf(startBuildProgram("zelregsvr", arguments));
}

}  // namespace zel::components::testing
