// What the viewer's frame and program tests share: a registry of their own
// with the session-information control registered by its registration step,
// and helpers to run programs of the build.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/tests/registry_dir_fixture.h"

extern char** environ;

namespace zel::viewer::testing {

inline std::filesystem::path programDirectory() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// Starts a program of the build with arguments; -1 when it cannot start.
inline pid_t startProgram(const std::string& name, const std::vector<std::string>& arguments,
                          char** environment = environ) {
  const std::string program = (programDirectory() / name).string();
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

// The exit code of a finished program; -1 when it did not exit normally.
inline int exitCodeOf(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

inline int runProgram(const std::string& name, const std::vector<std::string>& arguments) {
  return exitCodeOf(startProgram(name, arguments));
}

class ViewerRegistryTest : public registry::testing::RegistryDirTest {
 protected:
  void SetUp() override {
    RegistryDirTest::SetUp();
    ASSERT_EQ(runProgram("zelregsvr", {(programDirectory() / "libzelstats.so").string()}), 0);
  }
};

}  // namespace zel::viewer::testing
