#include "sessioninfo/message_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace zel::sessinfo {
namespace {

class MessageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        std::filesystem::temp_directory_path() / ("zel-message-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path dir_;
};

TEST_F(MessageFileTest, EachTextEndsWithCarriageReturnAndLineFeed) {
  const auto file = dir_ / "log.rclog";
  ASSERT_TRUE(writeMessageFile(file, {"first", "", "third"}));
  EXPECT_EQ(read(file), "first\r\n\r\nthird\r\n");
}

TEST_F(MessageFileTest, AnExistingFileIsReplacedAndAnEmptyListGivesAnEmptyFile) {
  const auto file = dir_ / "log.txt";
  std::ofstream(file) << "old content that is longer than the new one\n";
  ASSERT_TRUE(writeMessageFile(file, {"new"}));
  EXPECT_EQ(read(file), "new\r\n");
  ASSERT_TRUE(writeMessageFile(file, {}));
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(read(file), "");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file left";
}

TEST_F(MessageFileTest, LinksPlantedBesideTheFileAreNeverWrittenThrough) {
  const auto victim = dir_ / "victim";
  std::ofstream(victim) << "keep me";
  const auto file = dir_ / "log.rclog";
  // Links under the names a temporary file could be given by the process id.
  const std::string suffixes[] = {".part-", ".part-" + std::to_string(::getpid()), ".new", ".tmp"};
  for (const std::string& suffix : suffixes) {
    std::filesystem::create_symlink(victim, file.string() + suffix);
  }
  ASSERT_TRUE(writeMessageFile(file, {"line"}));
  EXPECT_EQ(read(victim), "keep me");
  EXPECT_EQ(read(file), "line\r\n");
  EXPECT_FALSE(std::filesystem::is_symlink(file));
}

TEST_F(MessageFileTest, ALinkInThePlaceOfTheFileIsReplacedNotFollowed) {
  const auto victim = dir_ / "victim";
  std::ofstream(victim) << "keep me";
  const auto file = dir_ / "log.rclog";
  std::filesystem::create_symlink(victim, file);
  ASSERT_TRUE(writeMessageFile(file, {"line"}));
  EXPECT_EQ(read(victim), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(file));
  EXPECT_EQ(read(file), "line\r\n");
}

TEST_F(MessageFileTest, AReplacedFileKeepsItsPermissionBits) {
  const auto file = dir_ / "private.rclog";
  std::ofstream(file) << "old";
  std::filesystem::permissions(
      file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_TRUE(writeMessageFile(file, {"new"}));
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(SavedMessageLine, CarriesTimeKindAndTextCutTo256) {
  struct Case {
    uint32_t flags;
    std::string text;
    std::string line;
  };
  const Case cases[] = {
      {0x40, "Connected.", "14:05:32 [Information] Connected."},
      {0x30, "Slow link.", "14:05:32 [Warning] Slow link."},
      {0x10, "No agent.", "14:05:32 [Error] No agent."},
      {0x10010, "Pop-up.", "14:05:32 [Error] Pop-up."},
      {0x20, "Plain.", "14:05:32 [Message] Plain."},
      {0x40, std::string(300, 'x'), "14:05:32 [Information] " + std::string(256, 'x')},
      // 255 ASCII characters, then a two-byte character that would straddle the cut.
      {0x40, std::string(255, 'y') + "\xC3\xA9z",
       "14:05:32 [Information] " + std::string(255, 'y')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(savedMessageLine("14:05:32", c.flags, c.text), c.line) << c.flags;
  }
}

TEST(SuggestedMessageFileName, IsMadeOfTheAddressAndTheTime) {
  std::tm at{};
  at.tm_year = 2026 - 1900;
  at.tm_mon = 11;
  at.tm_mday = 3;
  at.tm_hour = 9;
  at.tm_min = 5;
  const std::pair<std::string, std::string> cases[] = {
      {"10.1.2.3", "10.1.2.3_2026-12-03_09-05.txt"},
      {"host:1761", "host:1761_2026-12-03_09-05.txt"},
      {"../etc/x", "session.._etc_x_2026-12-03_09-05.txt"},
      {"", "session_2026-12-03_09-05.txt"},
      {"a;b c", "a_b_c_2026-12-03_09-05.txt"},
  };
  for (const auto& [address, name] : cases) {
    EXPECT_EQ(suggestedMessageFileName(address, at), name) << address;
  }
}

TEST_F(MessageFileTest, AFileThatCannotBeWrittenIsReported) {
  EXPECT_FALSE(writeMessageFile(dir_ / "missing-folder" / "log.txt", {"x"}));
  EXPECT_FALSE(writeMessageFile("", {"x"}));
  EXPECT_FALSE(writeMessageFile(dir_, {"x"})) << "a folder is no file";
}

}  // namespace
}  // namespace zel::sessinfo
