// Reading code blocks out of overlay files, and every way a file can be
// broken: each gives nothing.
#include "transport/overlay_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/overlay_builder.h"

namespace zel::transport {
namespace {

namespace fs = std::filesystem;
using testing::codeBlock;
using testing::overlayBytes;
using testing::OverlayLayout;

class OverlayFile : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() / ("zel-overlay-" + std::to_string(getpid()) + ".ovl");
  }
  void TearDown() override { fs::remove(path_); }

  std::optional<std::vector<uint8_t>> read(const std::vector<uint8_t>& bytes, uint32_t type,
                                           uint32_t limit = 4096) {
    testing::writeFile(path_, bytes);
    return readOverlayBlock(path_, type, limit);
  }

  fs::path path_;
};

TEST_F(OverlayFile, ReadsEachBlockBetweenItsOffsets) {
  const auto one = codeBlock(1000, 1);
  auto two = codeBlock(1, 2);
  two[0] = 0xE9;
  const auto bytes = overlayBytes({one, two, codeBlock(30, 3)});
  EXPECT_EQ(read(bytes, 1), one);
  EXPECT_EQ(read(bytes, 2), two);
  EXPECT_EQ(read(bytes, 3, 30), codeBlock(30, 3));
}

TEST_F(OverlayFile, BrokenFilesGiveNothing) {
  const std::vector<std::vector<uint8_t>> blocks{codeBlock(100, 1), codeBlock(200, 2)};
  const auto good = overlayBytes(blocks);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t type;
    uint32_t limit;
  };
  auto with = [&](const std::function<void(std::vector<uint8_t>&)>& change) {
    auto bytes = good;
    change(bytes);
    return bytes;
  };
  OverlayLayout oldVersion;
  oldVersion.version = "v2.9";
  OverlayLayout noMarker;
  noMarker.marker = false;
  OverlayLayout late;
  late.markerAt = 200;
  OverlayLayout empty;
  empty.countOverride = 0;
  auto badJump = blocks;
  badJump[1][0] = 0x90;
  const Case cases[] = {
      {"another version", overlayBytes(blocks, oldVersion), 1, 4096},
      {"no marker", overlayBytes(blocks, noMarker), 1, 4096},
      {"marker beyond the first 200 bytes", overlayBytes(blocks, late), 1, 4096},
      {"no blocks", overlayBytes(blocks, empty), 1, 4096},
      {"a block beyond the count", good, 3, 4096},
      {"type 0", good, 0, 4096},
      {"type 15", good, 15, 4096},
      {"larger than the agent takes", good, 2, 199},
      {"no jump first", overlayBytes(badJump), 2, 4096},
      {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1), 2, 4096},
      {"cut inside the table", std::vector<uint8_t>(good.begin(), good.begin() + 45), 1, 4096},
      {"shorter than the version", std::vector<uint8_t>(good.begin(), good.begin() + 19), 1, 4096},
      {"offsets going back", with([](auto& b) {
         b[43 + 4] = 0;
         b[43 + 5] = 0;
       }),
       1, 4096},
      {"an offset past the end", with([](auto& b) { b[43 + 11] = 0x7F; }), 2, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(read(c.bytes, c.type, c.limit).has_value()) << c.name;
  }
  EXPECT_FALSE(readOverlayBlock(path_.string() + ".missing", 1, 4096).has_value());
}

}  // namespace
}  // namespace zel::transport
