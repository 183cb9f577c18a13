#include <gtest/gtest.h>

#include <cstring>

#include "remoteview/stream/container_decoder.h"
#include "remoteview/tests/order_builder.h"

namespace zel::remoteview {
namespace {

using testing::Bytes;
using Result = ContainerDecoder::Result;

std::vector<uint8_t> text(const char* s) {
  return std::vector<uint8_t>(s, s + std::strlen(s));
}

struct Decoded {
  Result result;
  std::vector<uint8_t> out;
};

Decoded decode(ContainerDecoder& d, const Bytes& data, size_t room = ContainerDecoder::kMaxOutput) {
  std::vector<uint8_t> out(room);
  size_t produced = 0;
  const Result r = d.decode(data.span(), out, &produced);
  out.resize(produced);
  return {r, out};
}

TEST(ContainerDecoder, TokensBuildTheDictionary) {
  ContainerDecoder d;
  const Decoded got = decode(d, Bytes{}.u16(0).u8('A').u16(1).u8('B').u16(2).u8('C'));
  EXPECT_EQ(got.result, Result::Ok);
  EXPECT_EQ(got.out, text("AABABC"));
  EXPECT_EQ(d.entryString(1), text("A"));
  EXPECT_EQ(d.entryString(2), text("AB"));
  EXPECT_EQ(d.entryString(3), text("ABC"));
  EXPECT_EQ(d.nextEntry(), 4u);
}

TEST(ContainerDecoder, DictionaryPersistsUntilReset) {
  ContainerDecoder d;
  decode(d, Bytes{}.u16(0).u8('A').u16(1).u8('B').u16(2).u8('C'));
  EXPECT_EQ(decode(d, Bytes{}.u16(3).u8('D')).out, text("ABCD"));
  d.reset();
  EXPECT_EQ(decode(d, Bytes{}.u16(3).u8('D')).result, Result::BadEntry);
}

TEST(ContainerDecoder, CutTokensAtTheEnd) {
  ContainerDecoder d;
  decode(d, Bytes{}.u16(0).u8('X').u16(0).u8('Y'));  // entries 1 = X, 2 = Y
  // An entry number without its literal still outputs its string and adds
  // nothing; a single trailing byte is ignored.
  Decoded got = decode(d, Bytes{}.u16(1).u8('Z').u16(2));
  EXPECT_EQ(got.result, Result::Ok);
  EXPECT_EQ(got.out, text("XZY"));
  EXPECT_EQ(d.nextEntry(), 4u);
  got = decode(d, Bytes{}.u16(1).u8('Q').u8(7));
  EXPECT_EQ(got.result, Result::Ok);
  EXPECT_EQ(got.out, text("XQ"));
}

TEST(ContainerDecoder, OverflowFailsAndKeepsEntries) {
  ContainerDecoder d;
  Decoded got = decode(d, Bytes{}.u16(0).u8('A').u16(1).u8('B').u16(2).u8('C'), 5);
  EXPECT_EQ(got.result, Result::Overflow);
  EXPECT_EQ(d.entryString(2), text("AB"));  // entries before the overflow stay
  EXPECT_EQ(d.nextEntry(), 3u);
}

TEST(ContainerDecoder, OutputOfExactlyTheLimitFits) {
  ContainerDecoder d;
  EXPECT_EQ(decode(d, Bytes{}.u16(0).u8('A').u16(1).u8('B'), 4).result, Result::Ok);
}

TEST(ContainerDecoder, LongestStringsCarryNoLiteral) {
  ContainerDecoder d;
  // Build a string of 2,048 'a's: entry k holds k 'a's.
  Bytes build;
  for (uint32_t k = 0; k < ContainerDecoder::kMaxString; ++k)
    build.u16(k).u8('a');
  std::vector<uint8_t> out(4 * 1024 * 1024);
  size_t produced = 0;
  ASSERT_EQ(d.decode(build.span(), out, &produced), Result::Ok);
  const uint32_t longest = ContainerDecoder::kMaxString;
  ASSERT_EQ(d.entryString(uint16_t(longest)).size(), ContainerDecoder::kMaxString);
  // Two tokens naming it: no literal between them, no entry added.
  const uint32_t next = d.nextEntry();
  const Decoded got = decode(d, Bytes{}.u16(longest).u16(longest));
  EXPECT_EQ(got.result, Result::Ok);
  EXPECT_EQ(got.out.size(), 2 * ContainerDecoder::kMaxString);
  EXPECT_EQ(d.nextEntry(), next);
}

TEST(ContainerDecoder, EntriesWrapToOne) {
  ContainerDecoder d;
  Bytes many;
  for (uint32_t k = 1; k < ContainerDecoder::kEntries; ++k)
    many.u16(0).u8(uint8_t(k));
  std::vector<uint8_t> out(ContainerDecoder::kEntries);
  size_t produced = 0;
  ASSERT_EQ(d.decode(many.span(), out, &produced), Result::Ok);
  EXPECT_EQ(d.nextEntry(), 1u);
  // The next token overwrites entry 1; every entry counts as defined now.
  EXPECT_EQ(decode(d, Bytes{}.u16(65535).u8('z')).out, (std::vector<uint8_t>{0xFF, 'z'}));
  EXPECT_EQ(d.entryString(1), (std::vector<uint8_t>{0xFF, 'z'}));
}

TEST(ContainerDecoder, BrokenChainsAfterAWrapFail) {
  ContainerDecoder d;
  Bytes many;
  many.u16(0).u8('a').u16(1).u8('b');  // 1 = a, 2 = ab
  for (uint32_t k = 3; k < ContainerDecoder::kEntries; ++k)
    many.u16(0).u8('x');
  std::vector<uint8_t> out(4 * ContainerDecoder::kEntries);
  size_t produced = 0;
  ASSERT_EQ(d.decode(many.span(), out, &produced), Result::Ok);
  // Entry 1 becomes (2, 'c'): entry 2's chain now loops through entry 1.
  decode(d, Bytes{}.u16(2).u8('c'));
  EXPECT_EQ(decode(d, Bytes{}.u16(2)).result, Result::BadEntry);
}

TEST(ContainerDecoder, AfterAWrapEntriesFollowTheirOverwrittenPrefixes) {
  ContainerDecoder d;
  // 10 = a, 12 = x, 20 = ab (built on 10); every other entry a filler z.
  Bytes many;
  for (uint32_t k = 1; k < ContainerDecoder::kEntries; ++k) {
    if (k == 10) {
      many.u16(0).u8('a');
    } else if (k == 12) {
      many.u16(0).u8('x');
    } else if (k == 20) {
      many.u16(10).u8('b');
    } else {
      many.u16(0).u8('z');
    }
  }
  std::vector<uint8_t> out(4 * ContainerDecoder::kEntries);
  size_t produced = 0;
  ASSERT_EQ(d.decode(many.span(), out, &produced), Result::Ok);
  ASSERT_EQ(d.entryString(20), text("ab"));
  // Nine tokens overwrite entries 1..9, the tenth makes entry 10 = x + c:
  // entry 20, built on it, now spells xcb, as it does in the agent's
  // dictionary, and a token naming it outputs that.
  Bytes again;
  for (int k = 1; k < 10; ++k)
    again.u16(0).u8('z');
  again.u16(12).u8('c').u16(20).u8('d');
  const Decoded got = decode(d, again);
  EXPECT_EQ(got.result, Result::Ok);
  EXPECT_EQ(std::vector<uint8_t>(got.out.end() - 6, got.out.end()), text("xcxcbd"));
  EXPECT_EQ(d.entryString(20), text("xcb"));
  EXPECT_EQ(d.entryString(11), text("xcbd"));
}

TEST(ContainerDecoder, UnknownEntryFails) {
  ContainerDecoder d;
  EXPECT_EQ(decode(d, Bytes{}.u16(5).u8('A')).result, Result::BadEntry);
}

}  // namespace
}  // namespace zel::remoteview
