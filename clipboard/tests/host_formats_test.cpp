// The host's conversions: text between UTF-8 and the agent's code page,
// pictures between images and device-independent bitmaps, the file list of
// local files, and the staging folder refusing names that lead out of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "clipboard/host/dib_image.h"
#include "clipboard/host/local_file_list.h"
#include "clipboard/host/staging_area.h"
#include "clipboard/host/text_code_page.h"
#include "clipboard/tests/scratch_folder.h"
#include "platform/kernel/object_names.h"

namespace zel::clipboard {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(TextCodePage, LocalTextBecomesTheAgentsAndBack) {
  // The outward direction turns "\n" into "\r\n", keeps an existing "\r\n" as it is, and always
  // ends with a NUL; an empty string becomes just the NUL.
  const std::pair<std::string, Bytes> cases[] = {
      {"abc", {'a', 'b', 'c', 0}},
      {"a\nb", {'a', '\r', '\n', 'b', 0}},
      {"a\r\nb", {'a', '\r', '\n', 'b', 0}},
      {"\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9, 0}},  // été
      {"\xE2\x82\xAC", {0x80, 0}},                  // the euro sign
      {"\xE6\x97\xA5x", {'?', 'x', 0}},             // no place in the code page
      {"", {0}},
  };
  for (const auto& [utf8, agent] : cases) {
    EXPECT_EQ(agentTextFromUtf8(utf8), agent) << utf8;
  }
  // The way back stops at the first NUL, dropping what follows, and takes the whole buffer when
  // there is none.
  const std::pair<Bytes, std::string> back[] = {
      {{'a', '\r', '\n', 'b', 0}, "a\nb"},
      {{0xE9, 0, 'h', 'i', 'd', 'd', 'e', 'n'}, "\xC3\xA9"},
      {{'n', 'o', ' ', 'N', 'U', 'L'}, "no NUL"},
      {{0x80, 0x81, 0}, "\xE2\x82\xAC?"},  // 0x81 has no character
      {{}, ""},
  };
  for (const auto& [agent, utf8] : back) {
    EXPECT_EQ(utf8FromAgentText(agent), utf8);
  }
}

TEST(DibImage, PicturesSurviveTheRoundTripAndBrokenOnesAreRefused) {
  // Every pixel gets its own colour, so a mix-up of rows, columns or channels breaks the equality.
  QImage image(13, 7, QImage::Format_RGB32);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x)
      image.setPixel(x, y, qRgb(x * 19, y * 36, 200 - x * y));
  const Bytes dib = dibFromImage(image);
  ASSERT_GE(dib.size(), 40u);
  EXPECT_EQ(dib[0], 40) << "an info header, no file header";
  // The decoded image is converted to the source format so that the comparison covers only the
  // pixels.
  EXPECT_EQ(imageFromDib(dib).convertToFormat(QImage::Format_RGB32), image);

  // Each broken case changes one byte of the good bitmap, at an offset of the info header's
  // fields.
  auto broken = [&](size_t at, uint8_t value) {
    Bytes b = dib;
    b[at] = value;
    return b;
  };
  const std::pair<const char*, Bytes> cases[] = {
      {"nothing", {}},
      {"header size 0", broken(0, 0)},
      {"header larger than the data", broken(1, 0x10)},
      {"pixels cut", Bytes(dib.begin(), dib.begin() + 60)},
      {"palette of 300 entries",
       [&] {
         Bytes b = broken(14, 8);
         b[32] = 0x2C;
         b[33] = 0x01;
         return b;
       }()},
  };
  // The same bitmap fetched behind room for the file header.
  const auto framed = [](const Bytes& bitmap) {
    Bytes b(kBmpFileHeaderSize, 0xEE);
    b.insert(b.end(), bitmap.begin(), bitmap.end());
    return b;
  };
  for (const auto& [what, bytes] : cases) {
    EXPECT_TRUE(imageFromDib(bytes).isNull()) << what;
    EXPECT_FALSE(plainBmpFile(bytes)) << what;
    Bytes room = framed(bytes);
    EXPECT_FALSE(framePlainBmp(room)) << what;
    // A refused bitmap must leave the room and the bitmap untouched.
    EXPECT_EQ(room, framed(bytes)) << what << ": left alone";
  }

  // A plain bitmap is handed on as a BMP file without being decoded: its
  // bytes follow a file header that points at the pixels.
  const auto file = plainBmpFile(dib);
  ASSERT_TRUE(file);
  // A BMP file header is 14 bytes; the bitmap follows it unchanged.
  ASSERT_EQ(size_t(file->size()), 14 + dib.size());
  EXPECT_TRUE(file->startsWith("BM"));
  EXPECT_EQ(Bytes(file->begin() + 14, file->end()), dib);
  // Qt's own BMP reader must read the built file back to the same pixels.
  EXPECT_EQ(QImage::fromData(*file, "BMP").convertToFormat(QImage::Format_RGB32), image);
  // Or, fetched behind room for it, with the header written into the room.
  Bytes inPlace = framed(dib);
  ASSERT_TRUE(framePlainBmp(inPlace));
  // Writing the header into the room gives the same bytes as plainBmpFile.
  EXPECT_EQ(inPlace, Bytes(file->begin(), file->end()));
  // Others are decoded and encoded again.
  const std::pair<const char*, Bytes> notPlain[] = {
      {"run-length compressed", broken(16, 1)},
      {"bit-field masks", broken(16, 3)},
      {"two planes", broken(12, 2)},
      {"7 bits", broken(14, 7)},
      {"core header",
       [&] {
         // A 12-byte core header for 13 by 7 pixels with 1 plane and 24 bits, followed by enough
         // bytes for the three-byte pixels and row padding.
         Bytes b(12 + 13 * 7 * 3 + 7 * 3, 0);
         b[0] = 12;
         b[4] = 13;
         b[6] = 7;
         b[8] = 1;
         b[10] = 24;
         return b;
       }()},
  };
  for (const auto& [what, bytes] : notPlain) {
    EXPECT_FALSE(plainBmpFile(bytes)) << what;
    Bytes room = framed(bytes);
    EXPECT_FALSE(framePlainBmp(room)) << what;
  }
  // One byte short of the room cannot take a file header.
  Bytes tooShort(kBmpFileHeaderSize - 1, 0);
  EXPECT_FALSE(framePlainBmp(tooShort));
}

using LocalFileListTest = testing::ScratchFolder;

TEST_F(LocalFileListTest, FoldersComeBeforeTheirContentsNamedFromTheCopiedItem) {
  write(root_ / "Report/a.txt", "12345");
  write(root_ / "Report/sub/b.txt", "1");
  write(root_ / "single.txt", "abc");
  write(root_ / "outside.txt", "secret");
  // The link inside the folder points outside it, at outside.txt.
  std::filesystem::create_symlink(root_ / "outside.txt", root_ / "Report/link.txt");
  const auto records = localFileList({root_ / "Report", root_ / "single.txt"});
  std::vector<std::string> names;
  for (const FileRecord& r : records) {
    names.emplace_back(r.name());
    // Every record's path, up to its name offset, is the scratch folder itself, so names start at
    // the copied item.
    EXPECT_EQ(r.path.substr(0, r.nameOffset), root_.string() + "/");
  }
  ASSERT_EQ(names.size(), 5u) << "the link below the folder is left out";
  EXPECT_EQ(names[0], "Report");
  EXPECT_TRUE(records[0].folder());
  // The order among the folder's own entries is not fixed, so the three inner names are sorted
  // before comparing.
  std::vector<std::string> inner(names.begin() + 1, names.begin() + 4);
  std::sort(inner.begin(), inner.end());
  EXPECT_EQ(inner, (std::vector<std::string>{"Report/a.txt", "Report/sub", "Report/sub/b.txt"}));
  const auto sub = std::find(names.begin(), names.end(), "Report/sub");
  const auto b = std::find(names.begin(), names.end(), "Report/sub/b.txt");
  EXPECT_LT(sub, b) << "a folder before its contents";
  EXPECT_EQ(names[4], "single.txt");
  // single.txt, a top-level copied file, comes last and keeps its size of 3 bytes.
  EXPECT_EQ(records[4].size, 3u);
}

using StagingTest = testing::ScratchFolder;

TEST_F(StagingTest, NamesThatLeadOutAreRefusedBeforeAnythingIsFetched) {
  ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
  const std::string space =
      std::filesystem::path(kernel::detail::namespace_dir_path()).filename().string();
  // Plants a leftover file in the staging folder's place, as a host killed mid-paste would leave
  // it.
  write(root_ / "cache/zel" / ("clipboard-" + space) / "offer-9/left by a killed host.txt", "");
  StagingArea staging;
  ASSERT_TRUE(staging.valid());
  // Constructing the StagingArea must empty its root.
  EXPECT_TRUE(std::filesystem::is_empty(staging.root())) << "what a killed host left is gone";
  const RemoteFetch nobody(0, 1000);
  // Each name is refused during staging with nothing fetched, so the fetcher that serves nobody is
  // never needed.
  for (const char* name :
       {"..\\evil.txt", "a\\..\\..\\evil.txt", "\\abs.txt", "C:\\x.txt", "dir/evil.txt"}) {
    FileRecord r;
    r.path = std::string("C:\\Clip\\") + name;
    // 8 skips "C:\Clip\", so the name checked is the text after it.
    r.nameOffset = 8;
    EXPECT_TRUE(staging.stage(std::vector<FileRecord>{r}, nobody).empty()) << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(staging.root()));
  // Nothing escaped into the folder above the staging root.
  EXPECT_FALSE(std::filesystem::exists(root_ / "cache/zel/evil.txt"));
  FileRecord fine;
  fine.path = "C:\\Clip\\fine.txt";
  fine.nameOffset = 8;
  // A safe name still fails here because nothing can be fetched, and the whole stage returns
  // empty.
  EXPECT_TRUE(staging.stage(std::vector<FileRecord>{fine}, nobody).empty())
      << "a file that cannot be fetched fails the paste";
  EXPECT_TRUE(std::filesystem::is_empty(staging.root())) << "and leaves nothing behind";
}

}  // namespace
}  // namespace zel::clipboard
