// A copy of zellink in a directory of its own: without the proxy program
// every open fails with the default code and the operator is told why; with a
// proxy that is slow to come up (as on a loaded machine) the open waits for it;
// its texts come from a language catalogue beside it.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using OpenFunction = void* (*)(const char*, int32_t, uint32_t, int32_t*);
using CloseFunction = void (*)(void*);
using ErrorTextFunction = int32_t (*)(int32_t, char*, int32_t);

// A directory of this test with a copy of zellink in it.
fs::path libraryCopy(const std::string& what) {
  const fs::path directory =
      fs::temp_directory_path() / ("zellink-" + what + "-" + std::to_string(getpid()));
  fs::remove_all(directory);
  fs::create_directories(directory);
  fs::copy_file(ZELLINK_FILE, directory / "libzellink.so", fs::copy_options::overwrite_existing);
  return directory;
}

// Waits (generously) until a process that is not our child has ended.
bool ended(pid_t pid) {
  const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (descriptor < 0) return errno == ESRCH;
  pollfd p{descriptor, POLLIN, 0};
  const bool done = poll(&p, 1, 60000) == 1;
  close(descriptor);
  return done;
}

TEST(ProxyStart, MissingProgramFailsTheOpenAndSaysSo) {
  const fs::path directory = libraryCopy("alone");
  const fs::path library = directory / "libzellink.so";

  void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto open = reinterpret_cast<OpenFunction>(dlsym(module, "GetClientHandleEx"));
  ASSERT_NE(open, nullptr);

  // Standard error goes to a file while the open runs.
  const fs::path errors = directory / "stderr.txt";
  const int saved = dup(STDERR_FILENO);
  const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, STDERR_FILENO);
  int32_t code = 99;
  void* handle = open("127.0.0.2", 1, 0, &code);
  dup2(saved, STDERR_FILENO);
  close(file);
  close(saved);

  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(code, -1);
  std::ifstream in(errors);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Marlvane: The communications module zelrelay could not be "
                            "initialized ("),
            std::string::npos)
      << text.str();
  EXPECT_NE(text.str().find(").  Remote Control will not be available."), std::string::npos);
  fs::remove_all(directory);
}

TEST(ProxyStart, AProxySlowToComeUpIsWaitedFor) {
  const fs::path directory = libraryCopy("slow");
  // The proxy program beside this copy takes seconds before it runs the real
  // one, longer than the twelve looks at the global area last.
  {
    std::ofstream script(directory / "zelrelay");
    script << "#!/bin/sh\necho $$ > '" << (directory / "pid").string() << "'\nsleep 4\n"
           << "ZEL_RELAY_IDLE_EXIT_MS=200 exec '" << ZELRELAY_FILE << "'\n";
  }
  fs::permissions(directory / "zelrelay", fs::perms::owner_all);

  void* module = dlopen((directory / "libzellink.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto open = reinterpret_cast<OpenFunction>(dlsym(module, "GetClientHandleEx"));
  auto close = reinterpret_cast<CloseFunction>(dlsym(module, "CloseClientHandle"));
  ASSERT_NE(open, nullptr);
  ASSERT_NE(close, nullptr);
  int32_t code = 99;
  // Nobody listens there: the session falls back to datagrams at once.
  void* handle = open("127.78.0.9", 1, 0, &code);
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(code, 0);
  if (handle != nullptr) close(handle);

  // The proxy exits soon after its last session has gone.
  std::ifstream pidFile(directory / "pid");
  pid_t proxy = 0;
  pidFile >> proxy;
  ASSERT_GT(proxy, 0);
  EXPECT_TRUE(ended(proxy));
  fs::remove_all(directory);
}

// zellink's texts come from the catalogue "<LLL>link.cat" beside the
// library, or one of the same language.
TEST(LanguageCatalogue, TranslatesTheErrorTexts) {
  const fs::path directory = libraryCopy("texts");
  const fs::path library = directory / "libzellink.so";
  std::ofstream(directory / "DEAlink.cat") << "10\tDer Benutzer hat die Erlaubnis verweigert.\n";
  std::ofstream(directory / "DEUrelay.cat") << "10\tnot zellink's\n";
  setenv("ZEL_LANGUAGE", "DEU", 1);

  void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto errorText = reinterpret_cast<ErrorTextFunction>(dlsym(module, "GetTNMPErrorMessage"));
  ASSERT_NE(errorText, nullptr);
  char text[128];
  EXPECT_EQ(errorText(-12, text, sizeof(text)), 1);
  EXPECT_STREQ(text, "Der Benutzer hat die Erlaubnis verweigert.");
  EXPECT_EQ(errorText(-13, text, sizeof(text)), 1);
  EXPECT_STREQ(text, "The user did not grant permission before the timeout period elapsed.");
  unsetenv("ZEL_LANGUAGE");
  fs::remove_all(directory);
}

}  // namespace
