// A copy of zellink in a directory without the proxy program: every open
// fails with the default code and the operator is told why.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using OpenFunction = void* (*)(const char*, int32_t, uint32_t, int32_t*);
using ErrorTextFunction = int32_t (*)(int32_t, char*, int32_t);

TEST(ProxyStart, MissingProgramFailsTheOpenAndSaysSo) {
  const fs::path directory =
      fs::temp_directory_path() / ("zellink-alone-" + std::to_string(getpid()));
  fs::create_directories(directory);
  const fs::path library = directory / "libzellink.so";
  fs::copy_file(ZELLINK_FILE, library, fs::copy_options::overwrite_existing);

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

// zellink's texts come from the catalogue "<LLL>link.cat" beside the
// library, or one of the same language.
TEST(LanguageCatalogue, TranslatesTheErrorTexts) {
  const fs::path directory =
      fs::temp_directory_path() / ("zellink-texts-" + std::to_string(getpid()));
  fs::create_directories(directory);
  const fs::path library = directory / "libzellink.so";
  fs::copy_file(ZELLINK_FILE, library, fs::copy_options::overwrite_existing);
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
