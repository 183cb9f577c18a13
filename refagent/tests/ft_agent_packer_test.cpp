// The agent's own packer and unpacker against the console's: both sides
// build the same dictionary from the same tokens, so the agent's token
// stream must equal the console's byte for byte, and each side must unpack
// what the other packed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftengine/pack/block_crc.h"
#include "ftengine/pack/stream_packer.h"
#include "ftengine/pack/stream_unpacker.h"
#include "refagent/ft_agent_packer.h"
#include "refagent/ft_agent_wire.h"

namespace zel::refagent::ft {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kRoom = 32661;

Bytes agentPack(const Bytes& input, bool text, size_t piece) {
  Bytes out;
  std::vector<size_t> blocks;
  AgentPacker packer(text, kRoom, [&](std::span<const uint8_t> p) {
    EXPECT_LE(p.size(), kRoom);
    out.insert(out.end(), p.begin(), p.end());
    return true;
  });
  for (size_t at = 0; at < input.size(); at += piece)
    packer.write(std::span(input).subspan(at, std::min(piece, input.size() - at)));
  packer.finish();
  return out;
}

Bytes agentUnpack(const Bytes& stream, bool text, size_t block) {
  Bytes out;
  AgentUnpacker unpacker(text, [&](std::span<const uint8_t> b) {
    out.insert(out.end(), b.begin(), b.end());
    return true;
  });
  for (size_t at = 0; at < stream.size(); at += block) {
    EXPECT_TRUE(unpacker.write(std::span(stream).subspan(at, std::min(block, stream.size() - at))));
  }
  EXPECT_TRUE(unpacker.finish());
  return out;
}

Bytes sample(const std::string& kind, size_t size) {
  Bytes b(size);
  uint32_t x = 99;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    if (kind == "binary") {
      b[i] = static_cast<uint8_t>(x >> 24);
    } else if (kind == "run") {
      b[i] = 'a';  // builds strings up to the 2048 limit
    } else {
      static const char text[] = "the quick brown fox\r\njumps over\r\nthe lazy dog\n";
      b[i] = static_cast<uint8_t>(text[(i + (x >> 28)) % (sizeof text - 1)]);
    }
  }
  return b;
}

TEST(AgentPacker, TokensEqualTheConsolesAndBothSidesUnpackEachOther) {
  struct Case {
    std::string kind;
    size_t size;
    bool text;
  };
  const Case cases[] = {{"binary", 0, false},      {"binary", 1, false},
                        {"run", 4, false},         {"run", 3 * 1024 * 1024, false},
                        {"binary", 400000, false},  // past 65535 codes: the dictionary starts again
                        {"text", 500000, false},   {"text", 500000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + " " + std::to_string(c.size) + (c.text ? " text" : ""));
    const Bytes input = sample(c.kind, c.size);
    const auto lineEnds = c.text ? ftengine::LineEnds::Text : ftengine::LineEnds::Binary;
    const Bytes console = ftengine::packAll(input, lineEnds, kRoom);
    EXPECT_EQ(agentPack(input, c.text, 7777), console);
    EXPECT_EQ(agentPack(input, c.text, 1), console);
    // Whatever the block boundaries, each side unpacks the other.
    const Bytes back = agentUnpack(console, c.text, 4099);
    const ftengine::UnpackResult consoleBack = ftengine::unpackAll(console, lineEnds);
    EXPECT_EQ(consoleBack.status, ftengine::UnpackStatus::Ok);
    EXPECT_EQ(back, consoleBack.bytes);
    if (!c.text) {
      EXPECT_EQ(back, input);
    }
  }
}

TEST(AgentPacker, SmallInputsPackAsTheFormatSays) {
  EXPECT_EQ(agentPack({}, false, 1), (Bytes{0, 0}));
  EXPECT_EQ(agentPack({'x'}, false, 1), (Bytes{0, 0, 'x', 0, 0}));
  EXPECT_EQ(agentPack({'a', 'a', 'a', 'a'}, false, 1), (Bytes{0, 0, 'a', 1, 0, 'a', 1, 0}));
}

TEST(AgentUnpacker, RefusesCodesNotYetDefined) {
  bool called = false;
  AgentUnpacker unpacker(false, [&](std::span<const uint8_t>) { return called = true; });
  EXPECT_FALSE(unpacker.write(Bytes{0, 0, 'x', 9, 0}));
}

TEST(AgentCrc, AgreesWithTheConsoles) {
  for (size_t size : {0, 1, 3, 7, 8, 9, 15, 16, 17, 1000, 32661}) {
    const Bytes bytes = sample("binary", size);
    EXPECT_EQ(crc16(bytes), ftengine::blockCrc16(bytes)) << size;
  }
  const Bytes abc = {'a', 'b', 'c'};
  EXPECT_EQ(crc16(abc), 0x2DD5);
}

}  // namespace
}  // namespace zel::refagent::ft
