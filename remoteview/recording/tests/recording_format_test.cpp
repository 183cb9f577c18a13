// The recording file: what the writer makes reads back record by record, a
// file cut at any byte keeps its complete records, and damaged or hostile
// records stop the reader without losing the good ones before them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "remoteview/recording/recording_format.h"
#include "remoteview/recording/recording_writer.h"
#include "shared/byte_order.h"

namespace zel::remoteview::recording {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes keyframeOf(int w, int h, uint32_t seed) {
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = (uint32_t(i) * 2654435761u + seed) & 0xFFFFFF;
  return encodeKeyframe(w, h, pixels);
}

// A small recording of every kind, and the end offset of each record.
struct Sample {
  Bytes file;
  std::vector<size_t> recordEnds;
};

Sample sample() {
  Sample s;
  FileHeader header;
  header.keyframeIntervalMs = 5000;
  header.startedUnixMs = 1'800'000'000'123ull;
  s.file = encodeHeader(header);
  auto add = [&](RecordKind kind, uint32_t at, const Bytes& payload) {
    appendRecord(s.file, kind, at, payload);
    s.recordEnds.push_back(s.file.size());
  };
  add(RecordKind::Keyframe, 0, keyframeOf(4, 3, 1));
  add(RecordKind::Orders, 0, Bytes{130, 4, 0, 3, 0});
  add(RecordKind::SessionMessage, 10, sessionMessagePayload(MessageLevel::Warning, "hello"));
  add(RecordKind::Input, 20, Bytes{1, 2, 3});
  add(RecordKind::Orders, 20, Bytes(65535, 7));
  add(RecordKind::Keyframe, 30, keyframeOf(4, 3, 2));
  add(RecordKind::End, 40, {});
  return s;
}

TEST(RecordingFormat, ReadsBackWhatWasWritten) {
  const Sample s = sample();
  const RecordingIndex index = readRecording(s.file);
  EXPECT_EQ(index.end, ReadEnd::Closed);
  EXPECT_EQ(index.header.version, kFormatVersion);
  EXPECT_EQ(index.header.keyframeIntervalMs, 5000u);
  EXPECT_EQ(index.header.startedUnixMs, 1'800'000'000'123ull);
  EXPECT_EQ(index.goodBytes, s.file.size());
  EXPECT_EQ(index.durationMs, 40u);
  ASSERT_EQ(index.records.size(), 6u);
  const RecordKind kinds[] = {RecordKind::Keyframe, RecordKind::Orders, RecordKind::SessionMessage,
                              RecordKind::Input,    RecordKind::Orders, RecordKind::Keyframe};
  const uint32_t times[] = {0, 0, 10, 20, 20, 30};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(index.records[i].kind, kinds[i]) << i;
    EXPECT_EQ(index.records[i].atMs, times[i]) << i;
  }
  EXPECT_EQ(index.keyframes, (std::vector<size_t>{0, 5}));
  const RecordEntry& message = index.records[2];
  const auto m = decodeSessionMessage(std::span(s.file).subspan(message.offset, message.size));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->level, MessageLevel::Warning);
  EXPECT_EQ(m->text, "hello");
  const RecordEntry& big = index.records[4];
  EXPECT_EQ(big.size, 65535u);
  EXPECT_EQ(s.file[big.offset + 100], 7);
}

TEST(RecordingFormat, CutAtAnyByteKeepsTheCompleteRecords) {
  const Sample s = sample();
  for (size_t cut = 0; cut < s.file.size(); ++cut) {
    const RecordingIndex index = readRecording(std::span(s.file).first(cut));
    if (cut < kHeaderSize) {
      ASSERT_EQ(index.end, ReadEnd::NotARecording) << cut;
      continue;
    }
    ASSERT_EQ(index.end, ReadEnd::CutShort) << cut;
    const size_t complete = size_t(std::upper_bound(s.recordEnds.begin(), s.recordEnds.end(), cut) -
                                   s.recordEnds.begin());
    ASSERT_EQ(index.records.size(), complete) << cut;
    ASSERT_EQ(index.goodBytes, complete ? s.recordEnds[complete - 1] : kHeaderSize) << cut;
  }
}

TEST(RecordingFormat, DamageStopsBeforeTheDamagedRecord) {
  const Sample s = sample();
  // The third record (the session message) starts where the second ends.
  const size_t third = s.recordEnds[1];
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  const Case cases[] = {
      {"a payload byte changed", [&](Bytes& f) { f[third + 13] ^= 0x20; }},
      {"the CRC changed", [&](Bytes& f) { f[s.recordEnds[2] - 1] ^= 1; }},
      {"the length grown within the file", [&](Bytes& f) { f[third + 8] += 1; }},
  };
  for (const Case& c : cases) {
    Bytes file = s.file;
    c.damage(file);
    const RecordingIndex index = readRecording(file);
    EXPECT_EQ(index.end, ReadEnd::Damaged) << c.what;
    EXPECT_EQ(index.records.size(), 2u) << c.what;
    EXPECT_EQ(index.goodBytes, third) << c.what;
  }
}

// Records whose CRC is right but whose fields break the rules.
TEST(RecordingFormat, RecordsThatBreakTheRulesAreDamage) {
  struct Case {
    const char* what;
    RecordKind kind;
    uint32_t atMs;
    Bytes payload;
  };
  Bytes claimsHuge = keyframeOf(2, 2, 0);
  claimsHuge[0] = 0xFF;
  claimsHuge[1] = 0xFF;  // 65,535 wide
  const Case cases[] = {
      {"time going back", RecordKind::Orders, 5, Bytes{1}},
      {"empty orders", RecordKind::Orders, 10, {}},
      {"orders too long", RecordKind::Orders, 10, Bytes(65536, 1)},
      {"empty input", RecordKind::Input, 10, {}},
      {"message level 3", RecordKind::SessionMessage, 10, Bytes{3, 'x'}},
      {"message without level", RecordKind::SessionMessage, 10, {}},
      {"message too long", RecordKind::SessionMessage, 10, Bytes(kMaxText + 2, 'a')},
      {"keyframe too short", RecordKind::Keyframe, 10, Bytes{1, 0, 1}},
      {"keyframe of width 0", RecordKind::Keyframe, 10, Bytes{0, 0, 1, 0, 0}},
      {"keyframe too wide", RecordKind::Keyframe, 10, claimsHuge},
      {"end with a payload", RecordKind::End, 10, Bytes{0}},
  };
  for (const Case& c : cases) {
    Bytes file = encodeHeader({});
    appendRecord(file, RecordKind::Orders, 9, Bytes{1});
    appendRecord(file, c.kind, c.atMs, c.payload);
    const RecordingIndex index = readRecording(file);
    EXPECT_EQ(index.end, ReadEnd::Damaged) << c.what;
    EXPECT_EQ(index.records.size(), 1u) << c.what;
  }
}

TEST(RecordingFormat, UnknownKindsAreSkippedAndReservedBytesChecked) {
  Bytes file = encodeHeader({});
  appendRecord(file, RecordKind(77), 1, Bytes{1, 2, 3});
  appendRecord(file, RecordKind::Orders, 2, Bytes{9});
  RecordingIndex index = readRecording(file);
  EXPECT_EQ(index.end, ReadEnd::CutShort);
  ASSERT_EQ(index.records.size(), 1u);
  EXPECT_EQ(index.records[0].kind, RecordKind::Orders);

  // A reserved byte set (with a right CRC) is not this version's record.
  Bytes reserved = encodeHeader({});
  Bytes record;
  appendRecord(record, RecordKind::Orders, 2, Bytes{9});
  record[6] = 1;
  Bytes fixed;
  appendRecord(fixed, RecordKind::Orders, 2, Bytes{9});
  EXPECT_NE(record, fixed);
  reserved.insert(reserved.end(), record.begin(), record.end());
  EXPECT_EQ(readRecording(reserved).end, ReadEnd::Damaged);
}

TEST(RecordingFormat, HeadersThatAreNotRecordings) {
  const Bytes good = encodeHeader({});
  struct Case {
    const char* what;
    size_t offset;
    Bytes bytes;
  };
  const Case cases[] = {
      {"wrong magic", 0, {'X'}},
      {"version 0", 8, {0, 0}},
      {"header size 31", 10, {31, 0}},
      {"header size 4097", 10, {0x01, 0x10}},
  };
  for (const Case& c : cases) {
    Bytes file = good;
    std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + ptrdiff_t(c.offset));
    EXPECT_EQ(readRecording(file).end, ReadEnd::NotARecording) << c.what;
  }
  // A longer header of a later version is skipped.
  Bytes longer = good;
  longer[10] = 40;
  longer.insert(longer.end(), 8, 0xEE);
  appendRecord(longer, RecordKind::Orders, 0, Bytes{1});
  const RecordingIndex index = readRecording(longer);
  EXPECT_EQ(index.records.size(), 1u);
}

TEST(RecordingFormat, KeyframesRoundTripAndRefuseMalformedPixels) {
  std::vector<uint32_t> pixels(6 * 5);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = uint32_t(i * 0x010203);
  const Bytes payload = encodeKeyframe(6, 5, pixels);
  const auto back = decodeKeyframe(payload);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 6);
  EXPECT_EQ(back->height, 5);
  EXPECT_EQ(back->pixels, pixels);

  EXPECT_TRUE(encodeKeyframe(0, 5, {}).empty());
  EXPECT_TRUE(encodeKeyframe(6, 5, std::span(pixels).first(29)).empty());
  Bytes cut = payload;
  cut.pop_back();
  EXPECT_FALSE(decodeKeyframe(cut));
  Bytes trailing = payload;
  trailing.push_back(0);
  EXPECT_FALSE(decodeKeyframe(trailing));
  Bytes taller = payload;
  taller[2] = 6;  // more rows than the stream holds
  EXPECT_FALSE(decodeKeyframe(taller));
  Bytes shorter = payload;
  shorter[2] = 4;  // fewer rows than the stream holds
  EXPECT_FALSE(decodeKeyframe(shorter));
  Bytes huge = payload;
  huge[0] = 0x00;
  huge[1] = 0x20;
  huge[2] = 0x00;
  huge[3] = 0x20;  // 8192 x 8192 claimed by a few bytes
  EXPECT_FALSE(decodeKeyframe(huge));
}

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("zel-recording-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  static Bytes contents(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  std::filesystem::path dir_;
};

TEST_F(WriterTest, WritesARecordingForItsOwnerOnly) {
  const auto path = dir_ / "one.zelrec";
  std::string error;
  auto writer = RecordingWriter::create(path, FileHeader{}, 0, error);
  ASSERT_TRUE(writer) << error;
  EXPECT_EQ(writer->append(RecordKind::Orders, 5, Bytes{1, 2}), RecordingWriter::Status::Ok);
  // A time that would go back is written as the last one.
  EXPECT_EQ(writer->append(RecordKind::Input, 3, Bytes{4}), RecordingWriter::Status::Ok);
  EXPECT_EQ(writer->close(9), RecordingWriter::Status::Ok);
  EXPECT_EQ(writer->append(RecordKind::Input, 10, Bytes{4}), RecordingWriter::Status::Closed);
  const RecordingIndex index = readRecording(contents(path));
  EXPECT_EQ(index.end, ReadEnd::Closed);
  ASSERT_EQ(index.records.size(), 2u);
  EXPECT_EQ(index.records[1].atMs, 5u);
  EXPECT_EQ(index.durationMs, 9u);
  const auto perms = std::filesystem::status(path).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(WriterTest, RefusesToStartBelowTheFreeSpaceLimit) {
  const auto path = dir_ / "none.zelrec";
  std::string error;
  auto writer = RecordingWriter::create(path, FileHeader{}, UINT64_MAX / 2, error);
  EXPECT_FALSE(writer);
  EXPECT_NE(error.find("MB are free"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(WriterTest, StopsWithAnEndRecordWhenTheDiskFillsUp) {
  const auto path = dir_ / "full.zelrec";
  std::string error;
  auto writer = RecordingWriter::create(path, FileHeader{}, 1000, error);
  ASSERT_TRUE(writer) << error;
  uint64_t free = 1200;
  writer->setFreeSpace([&free](int) { return std::optional<uint64_t>(free); });
  RecordingWriter::Status status = RecordingWriter::Status::Ok;
  int written = 0;
  while ((status = writer->append(RecordKind::Orders, uint32_t(written), Bytes(50, 1))) ==
         RecordingWriter::Status::Ok) {
    ++written;
    free -= 66;
  }
  EXPECT_EQ(status, RecordingWriter::Status::NoSpace);
  EXPECT_EQ(written, 3);
  const RecordingIndex index = readRecording(contents(path));
  EXPECT_EQ(index.end, ReadEnd::Closed);
  EXPECT_EQ(index.records.size(), 3u);
}

TEST_F(WriterTest, AFileThatCannotBeMadeSaysWhy) {
  std::string error;
  EXPECT_FALSE(RecordingWriter::create(dir_ / "no" / "such.zelrec", FileHeader{}, 0, error));
  EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
}

}  // namespace
}  // namespace zel::remoteview::recording
