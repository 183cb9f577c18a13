// The clipboard messages and file-list records: what is built decodes to
// what went in, chunks are cut and flagged as the agent expects, and
// malformed bytes are refused.
#include <gtest/gtest.h>

#include <array>

#include "clipboard/wire/clip_message.h"
#include "clipboard/wire/file_list.h"

namespace zel::clipboard {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ClipMessages, WhatIsBuiltDecodesToWhatWentIn) {
  const std::vector<uint16_t> text{1};
  const Bytes formats = encodeFormats(text);
  EXPECT_EQ(formats, (Bytes{0, 1, 16, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0}))
      << "copying text announces one entry (1, 0) in 16 bytes";

  struct Case {
    const char* what;
    Bytes bytes;
    Subtype subtype;
    uint32_t format, size;
    uint64_t tag;
    std::string path;
  };
  // Each case builds a message with an encoder, then checks that decoding gives back every field
  // and the full byte length.
  const Case cases[] = {
      {"render request", encodeRenderRequest(15, 0x1122334455667788), Subtype::kRenderRequest, 15,
       0, 0x1122334455667788, ""},
      {"data header", encodeDataHeader(0xFFFFFFFF, 70000, 7), Subtype::kDataHeader, 0xFFFFFFFF,
       70000, 7, ""},
      {"file request", encodeFileRequest(9, "/home/op/a.txt"), Subtype::kFileRequest, 0, 0, 9,
       "/home/op/a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto m = decodeClipMessage(c.bytes);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->subtype, c.subtype);
    EXPECT_EQ(m->length, c.bytes.size());
    EXPECT_EQ(m->format, c.format);
    EXPECT_EQ(m->size, c.size);
    EXPECT_EQ(m->tag, c.tag);
    EXPECT_EQ(m->path, c.path);
  }
  EXPECT_EQ(encodeRenderRequest(1, 2).size(), kRenderRequestSize);
  EXPECT_EQ(encodeDataHeader(1, 2, 3).size(), kDataHeaderSize);
  // The file request's length grows with its path: "ab" gives 21 bytes.
  EXPECT_EQ(encodeFileRequest(1, "ab").size(), 21u);
}

TEST(ClipMessages, ChunksCarryAtMost32512BytesAndFlagOnlyFullOnes) {
  const Bytes data(70000, 0x5A);
  std::vector<size_t> sizes;
  std::vector<uint32_t> flags;
  // Cuts 70000 bytes the way a sender does: 32512 + 32512 + 4976. Only the two full pieces carry
  // kMoreChunks; the last, shorter one carries 0.
  for (size_t at = 0; at < data.size(); at += kChunkLimit) {
    const auto piece = std::span(data).subspan(at, std::min(kChunkLimit, data.size() - at));
    const auto m = decodeClipMessage(encodeChunk(3, piece));
    ASSERT_TRUE(m);
    sizes.push_back(m->data.size());
    flags.push_back(m->more);
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{32512, 32512, 4976}));
  EXPECT_EQ(flags, (std::vector<uint32_t>{kMoreChunks, kMoreChunks, 0}));
}

TEST(ClipMessages, MalformedBytesAreRefused) {
  Bytes longPath = encodeFileRequest(1, std::string(255, 'x'));
  // Inserting one byte inside the path makes it 256 characters. The two length bytes at offsets 2
  // and 3 are then rewritten to match, so only the path rule can refuse the message.
  longPath.insert(longPath.begin() + 18, 'y');  // 256 characters
  longPath[2] = uint8_t(longPath.size());
  longPath[3] = uint8_t(longPath.size() >> 8);
  Bytes noNul = encodeFileRequest(1, "abc");
  // Overwriting the final NUL leaves the path unterminated.
  noNul.back() = 'd';
  Bytes bigChunk = encodeChunk(1, Bytes(kChunkLimit, 1));
  // One byte past kChunkLimit, with the length field fixed up to match, so only the chunk limit
  // can refuse it.
  bigChunk.push_back(0);
  bigChunk[2] = uint8_t(bigChunk.size());
  bigChunk[3] = uint8_t(bigChunk.size() >> 8);
  Bytes tooManyFormats = encodeFormats(std::vector<uint16_t>{1, 8});
  // Raises the format count above the two entries the bytes hold.
  tooManyFormats[6] = 3;
  Bytes lengthPastBytes = encodeRenderRequest(1, 1);
  // Gives the render request a length of 19, larger than the bytes it has.
  lengthPastBytes[2] = 19;
  Bytes shortHeader = encodeDataHeader(1, 1, 1);
  // A length of 21, one short of the 22 bytes the data header's fields need.
  shortHeader[2] = 21;
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"header cut", {0, 1, 10, 0}},
      {"unknown subtype", {0, 6, 6, 0, 0, 0}},
      {"length past the bytes", lengthPastBytes},
      {"header shorter than its fields", shortHeader},
      {"format count past the length", tooManyFormats},
      {"path over 255 characters", longPath},
      {"path without NUL", noNul},
      {"chunk over 32512 bytes", bigChunk},
  };
  for (const auto& [what, bytes] : cases) {
    EXPECT_FALSE(decodeClipMessage(bytes)) << what;
  }
}

// Builds a record whose nameOffset marks where its name starts within the path; the folder
// attribute decides folder().
FileRecord record(std::string path, uint16_t nameOffset, bool folder, uint64_t size) {
  FileRecord r;
  r.path = std::move(path);
  r.nameOffset = nameOffset;
  r.attributes = folder ? kAttributeFolder : 0x20;
  r.size = size;
  r.written = 0x01D9000000000000ULL;
  return r;
}

TEST(FileLists, RecordsSurviveTheRoundTrip) {
  std::vector<FileRecord> records{record("C:\\Docs\\Report", 8, true, 0),
                                  record("C:\\Docs\\Report\\a.txt", 8, false, 5ULL << 32 | 7)};
  records[1].classId = std::array<uint8_t, 16>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const Bytes bytes = encodeFileList(records);
  // 4 bytes of count, then per record 62 fixed bytes and the path with its NUL: 14 + 1 = 15 for
  // the first. The second adds a 16-byte class identifier and 20 + 1 = 21 for its path.
  EXPECT_EQ(bytes.size(), 4 + (62 + 15) + (62 + 16 + 21));
  const auto decoded = decodeFileList(bytes);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), 2u);
  // nameOffset 8 skips "C:\Docs\", so name() is the rest of the path.
  EXPECT_EQ((*decoded)[0].name(), "Report");
  EXPECT_TRUE((*decoded)[0].folder());
  EXPECT_EQ((*decoded)[1].name(), "Report\\a.txt");
  EXPECT_EQ((*decoded)[1].size, 5ULL << 32 | 7);
  // Setting classId makes the encoder set kFileFlagsWithClass.
  EXPECT_EQ((*decoded)[1].flags, kFileFlagsWithClass);
  EXPECT_EQ((*decoded)[1].classId, records[1].classId);
  EXPECT_EQ((*decoded)[1].written, records[1].written);
}

TEST(FileLists, MalformedListsAreRefused) {
  const Bytes good = encodeFileList(std::vector<FileRecord>{record("C:\\a.txt", 3, false, 1)});
  // Each case changes one byte of a valid one-record list. The offsets follow the layout: count at
  // 0, the record from 4, name offset at 4+56, class identifier length at 4+58, path from 4+62.
  auto changed = [&](size_t at, uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  const std::pair<const char*, Bytes> cases[] = {
      {"count past the bytes", changed(0, 2)},
      {"record cut", Bytes(good.begin(), good.begin() + 40)},
      {"path past the bytes", Bytes(good.begin(), good.end() - 1)},
      {"class identifier of 3 bytes", changed(4 + 58, 3)},
      {"path without its NUL", changed(good.size() - 1, 'x')},
      {"NUL inside the path", changed(4 + 62 + 1, 0)},
      {"name offset at the NUL", changed(4 + 56, 8)},
      {"name offset past the path", changed(4 + 56, 20)},
  };
  for (const auto& [what, bytes] : cases) {
    EXPECT_FALSE(decodeFileList(bytes)) << what;
  }
  EXPECT_FALSE(
      decodeFileList(encodeFileList(std::vector<FileRecord>(3, record("C:\\a", 3, false, 0))), 2))
      << "more records than allowed";
}

TEST(FileLists, OnlyNamesThatStayInTheirFolderAreSafe) {
  // A name is safe only as backslash-separated non-empty parts with no "." or ".." part, no
  // forward slash, no leading backslash or drive, and no doubled or trailing separator.
  const std::pair<const char*, bool> cases[] = {
      {"a.txt", true},
      {"Report\\a.txt", true},
      {"..", false},
      {"..\\x", false},
      {"a\\..\\..\\x", false},
      {"a/b", false},
      {"\\etc\\passwd", false},
      {"C:\\x", false},
      {"a\\\\b", false},
      {"a\\", false},
      {"", false},
      {".", false},
  };
  for (const auto& [name, safe] : cases) {
    EXPECT_EQ(safeNameParts(name).has_value(), safe) << name;
  }
  EXPECT_EQ(*safeNameParts("Report\\sub\\a.txt"),
            (std::vector<std::string>{"Report", "sub", "a.txt"}));
}

}  // namespace
}  // namespace zel::clipboard
