#include "viewer/save_log_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace zel::viewer {
namespace {

TEST(SaveLogName, TheFileNameRule) {
  struct Case {
    const char* path;
    const char* address;
    const char* startTime;
    const char* clock;
    const char* name;
  };
  const Case cases[] = {
      {"/var/log/rc/", "10.1.2.3", "14_30", "2_5P", "/var/log/rc/10.1.2.3_14_30.rclog"},
      {"/var/log/rc/", "10.1.2.3", "", "2_5P", "/var/log/rc/10.1.2.3_2_5P.rclog"},
      {"/var/log/rc/", "", "", "9_0A", "/var/log/rc/_9_0A.rclog"},
      {"/var/log/rc/session", "10.1.2.3", "14_30", "2_5P", "/var/log/rc/session.rclog"},
      {"/var/log/rc/session.txt", "10.1.2.3", "", "2_5P", "/var/log/rc/session.txt"},
      {"/var/log/rc/.txt", "host1", "", "1_1A", "/var/log/rc/host1_1_1A.txt"},
      {"session", "x", "", "1_1A", "session.rclog"},
      {"/logs.d/", "a/b", "", "3_4P", "/logs.d/a_b_3_4P.rclog"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sessionLogFileName(c.path, c.address, c.startTime, c.clock), c.name) << c.path;
  }
}

TEST(SaveLogName, TheClockTextUsesTwelveHoursWithoutLeadingZeros) {
  EXPECT_EQ(clockTextForLogName(14, 5), "2_5P");
  EXPECT_EQ(clockTextForLogName(23, 59), "11_59P");
  EXPECT_EQ(clockTextForLogName(13, 0), "1_0P");
  EXPECT_EQ(clockTextForLogName(9, 30), "9_30A");
  EXPECT_EQ(clockTextForLogName(0, 7), "0_7A");
  EXPECT_EQ(clockTextForLogName(12, 15), "12_15A");
}

TEST(SaveLogName, ALogNeverReplacesAnotherOrFollowsALink) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zel-save-log-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::tm at{};
  at.tm_hour = 14;
  at.tm_min = 5;
  const std::string folder = dir.string() + "/";
  // Three closes within the same minute give three files.
  EXPECT_EQ(createSessionLogFile(folder, "10.1.2.3", "", at), folder + "10.1.2.3_2_5P.rclog");
  std::ofstream(folder + "10.1.2.3_2_5P.rclog") << "first log";
  EXPECT_EQ(createSessionLogFile(folder, "10.1.2.3", "", at), folder + "10.1.2.3_2_5P-2.rclog");
  EXPECT_EQ(createSessionLogFile(folder, "10.1.2.3", "", at), folder + "10.1.2.3_2_5P-3.rclog");
  std::ifstream first(folder + "10.1.2.3_2_5P.rclog");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "first log");

  // A named file too; a link in its place counts as taken and is left alone.
  std::filesystem::create_symlink(dir / "elsewhere", dir / "named.txt");
  EXPECT_EQ(createSessionLogFile(folder + "named.txt", "x", "", at), folder + "named-2.txt");
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
  // A dot in a folder's name is no extension.
  std::filesystem::create_directories(dir / "logs.d");
  EXPECT_EQ(createUniqueFile(folder + "logs.d/plain"), folder + "logs.d/plain");
  EXPECT_EQ(createUniqueFile(folder + "logs.d/plain"), folder + "logs.d/plain-2");
  // No folder, no file.
  EXPECT_EQ(createSessionLogFile(folder + "missing/", "x", "", at), std::nullopt);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zel::viewer
