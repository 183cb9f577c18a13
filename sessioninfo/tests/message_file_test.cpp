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

TEST_F(MessageFileTest, TextsAreCutTo256CharactersWithoutSplittingOne) {
  const auto file = dir_ / "long.txt";
  ASSERT_TRUE(writeMessageFile(file, {std::string(300, 'x')}));
  EXPECT_EQ(read(file), std::string(256, 'x') + "\r\n");
  // 255 ASCII characters, then a two-byte character that would straddle the cut.
  ASSERT_TRUE(writeMessageFile(file, {std::string(255, 'y') + "\xC3\xA9z"}));
  EXPECT_EQ(read(file), std::string(255, 'y') + "\r\n");
}

TEST_F(MessageFileTest, AFileThatCannotBeWrittenIsReported) {
  EXPECT_FALSE(writeMessageFile(dir_ / "missing-folder" / "log.txt", {"x"}));
  EXPECT_FALSE(writeMessageFile("", {"x"}));
  EXPECT_FALSE(writeMessageFile(dir_, {"x"})) << "a folder is no file";
}

}  // namespace
}  // namespace zel::sessinfo
