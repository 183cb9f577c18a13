// The packer and unpacker against the plain reference coders on varied data:
// whole files of many kinds (some long enough that the unpacker must rebuild
// strings written beyond its history), and streams of random tokens that
// break the rules now and then, cut into blocks of random sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ftengine/pack/stream_packer.h"
#include "ftengine/pack/stream_unpacker.h"
#include "ftengine/tests/pack_test_data.h"
#include "ftengine/tests/reference_packer.h"

namespace zel::ftengine {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::randomBytes;

UnpackStatus expectedStatus(testing::ReferenceStatus status) {
  switch (status) {
    case testing::ReferenceStatus::Ok:
      return UnpackStatus::Ok;
    case testing::ReferenceStatus::BadCode:
      return UnpackStatus::BadCode;
    case testing::ReferenceStatus::Truncated:
      return UnpackStatus::Truncated;
  }
  return UnpackStatus::Ok;
}

struct Unpacked {
  UnpackStatus status;
  Bytes bytes;
  std::uint64_t bytesOut;
};

// Unpacks `stream` cut into blocks of random sizes up to maxBlock, with an
// output buffer of outSize.
Unpacked unpackCut(const Bytes& stream, LineEnds lineEnds, std::size_t maxBlock,
                   std::size_t outSize, std::uint32_t seed) {
  Unpacked result{UnpackStatus::Ok, {}, 0};
  StreamUnpacker unpacker(lineEnds, outSize, [&result](std::span<const std::uint8_t> b) {
    EXPECT_FALSE(b.empty());
    result.bytes.insert(result.bytes.end(), b.begin(), b.end());
    return true;
  });
  std::mt19937 gen(seed);
  std::span<const std::uint8_t> rest(stream);
  while (!rest.empty()) {
    const std::size_t n = std::min<std::size_t>(rest.size(), gen() % maxBlock + 1);
    if (unpacker.write(rest.first(n)) != UnpackStatus::Ok) break;
    rest = rest.subspan(n);
  }
  result.status = unpacker.finish();
  result.bytesOut = unpacker.bytesOut();
  return result;
}

// Words of a skewed vocabulary with CR LF line ends.
Bytes wordText(std::size_t size, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<std::string> words;
  for (int i = 0; i < 500; ++i) {
    std::string w;
    for (std::size_t k = 0, n = 2 + gen() % 8; k < n; ++k)
      w += static_cast<char>('a' + std::min(gen() % 26, gen() % 26));
    words.push_back(w);
  }
  Bytes out;
  std::geometric_distribution<int> pick(0.02);
  while (out.size() < size) {
    const std::string& w = words[std::size_t(std::min(pick(gen), 499))];
    out.insert(out.end(), w.begin(), w.end());
    if (gen() % 9 == 0) {
      out.push_back('\r');
      out.push_back('\n');
    } else {
      out.push_back(' ');
    }
  }
  out.resize(size);
  return out;
}

// One random block repeated: strings grow to the limit and stay there.
Bytes periodic(std::size_t size, std::size_t period, std::uint32_t seed) {
  const Bytes unit = randomBytes(period, seed);
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i)
    out[i] = unit[i % period];
  return out;
}

// Records of a table: counters, small numbers and zero padding.
Bytes records(std::size_t size) {
  Bytes out;
  for (std::uint32_t i = 0; out.size() < size; ++i) {
    const std::uint8_t record[16] = {std::uint8_t(i),
                                     std::uint8_t(i >> 8),
                                     0,
                                     0,
                                     std::uint8_t(i % 7),
                                     0,
                                     1,
                                     0,
                                     std::uint8_t(i * 3),
                                     0,
                                     0,
                                     0,
                                     '\n',
                                     0,
                                     0,
                                     std::uint8_t(i % 3 ? 0 : 0xFF)};
    out.insert(out.end(), record, record + 16);
  }
  out.resize(size);
  return out;
}

struct DataCase {
  const char* name;
  Bytes input;
  LineEnds lineEnds;
};

void PrintTo(const DataCase& c, std::ostream* os) {
  *os << c.name;
}

class PackCrossCheck : public ::testing::TestWithParam<DataCase> {};

TEST_P(PackCrossCheck, BothCodersAgreeWithTheReferences) {
  const DataCase& c = GetParam();
  const bool text = c.lineEnds == LineEnds::Text;
  const Bytes stream = packAll(c.input, c.lineEnds);
  ASSERT_EQ(stream, testing::tokenBytes(testing::referenceTokens(c.input, text)));
  const testing::ReferenceUnpacked expected = testing::referenceUnpack(stream, text);
  ASSERT_EQ(expected.status, testing::ReferenceStatus::Ok);
  struct Cut {
    std::size_t maxBlock;
    std::size_t outSize;
  };
  for (const Cut cut : {Cut{32661, 32768}, Cut{4093, 1000}, Cut{3, 65536 * 3}}) {
    const Unpacked got = unpackCut(stream, c.lineEnds, cut.maxBlock, cut.outSize, 3);
    EXPECT_EQ(got.status, UnpackStatus::Ok) << cut.maxBlock;
    EXPECT_TRUE(got.bytes == expected.bytes) << "blocks up to " << cut.maxBlock;
    EXPECT_EQ(got.bytesOut, got.bytes.size()) << cut.maxBlock;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Data, PackCrossCheck,
    ::testing::Values(DataCase{"Random", randomBytes(600000, 21), LineEnds::Binary},
                      DataCase{"Words", wordText(1 << 20, 22), LineEnds::Binary},
                      DataCase{"WordsAsText", wordText(1 << 20, 23), LineEnds::Text},
                      DataCase{"Records", records(1 << 20), LineEnds::Binary},
                      DataCase{"RecordsAsText", records(1 << 20), LineEnds::Text},
                      // Strings at the limit written more than the unpacker's
                      // history ago are named again and again.
                      DataCase{"OneByteRun", Bytes(8 << 20, 'x'), LineEnds::Binary},
                      DataCase{"LineFeedRun", Bytes(7 << 20, '\n'), LineEnds::Text},
                      DataCase{"Periodic", periodic(2 << 20, 3001, 24), LineEnds::Binary}),
    [](const auto& param) { return std::string(param.param.name); });

// A stream of random tokens: codes mostly among those assigned, now and then
// one beyond them, characters at random, the odd run of codes that name the
// longest strings, and sometimes a final half code.
Bytes randomTokens(std::size_t tokens, std::uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes out;
  std::uint32_t next = 1;
  for (std::size_t i = 0; i < tokens; ++i) {
    if (next == 65536) next = 1;
    std::uint32_t code = 0;
    const std::uint32_t r = gen() % 1000;
    if (r == 0) {
      code = next + gen() % 50;  // not assigned yet
    } else if (r < 300) {
      code = next - 1 - std::min<std::uint32_t>(next - 1, gen() % 64);  // recent
    } else {
      code = gen() % next;
    }
    out.push_back(static_cast<std::uint8_t>(code));
    out.push_back(static_cast<std::uint8_t>(code >> 8));
    out.push_back(static_cast<std::uint8_t>(gen() % 4 == 0 ? '\n' : gen()));
    if (code < next) ++next;
  }
  if (seed % 3 == 0) out.push_back(0x01);
  return out;
}

TEST(UnpackCrossCheck, RandomTokenStreamsUnpackAsTheReferenceDoes) {
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    const Bytes stream = randomTokens(seed % 4 == 0 ? 150000 : 5000 + seed * 300, seed);
    for (const LineEnds lineEnds : {LineEnds::Binary, LineEnds::Text}) {
      const bool text = lineEnds == LineEnds::Text;
      const testing::ReferenceUnpacked expected = testing::referenceUnpack(stream, text);
      const Unpacked got = unpackCut(stream, lineEnds, 1 + seed * 37, 7 + seed * 101, seed);
      EXPECT_EQ(got.status, expectedStatus(expected.status)) << "seed " << seed;
      EXPECT_TRUE(got.bytes == expected.bytes) << "seed " << seed << " text " << text;
      EXPECT_EQ(got.bytesOut, got.bytes.size()) << "seed " << seed;
    }
  }
}

}  // namespace
}  // namespace zel::ftengine
