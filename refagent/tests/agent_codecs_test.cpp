// The agent's run-length encoder and RC4, checked against the console's
// decoder and cipher.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "refagent/agent_cipher.h"
#include "refagent/agent_compress.h"
#include "shared/rc4.h"
#include "shared/rle_decode.h"

namespace zel::refagent {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes roundTrip(const Bytes& input) {
  Bytes out;
  shared::RleResult result = shared::decodeRle(compressRuns(input), out);
  EXPECT_TRUE(result.complete);
  return out;
}

TEST(AgentCompress, RoundTripsThroughTheConsoleDecoder) {
  std::mt19937 random(7);
  auto noise = [&](size_t n) {
    Bytes b(n);
    for (auto& x : b)
      x = static_cast<uint8_t>(random());
    return b;
  };
  struct Case {
    const char* name;
    Bytes input;
  };
  Bytes mixed = {'A',  'B',  'C',  'D',  'E',  'F',  0x5A, 0x5A, 0x5A,
                 0x5A, 0x5A, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12};
  const Case cases[] = {
      {"one byte", {7}},
      {"two equal bytes", {7, 7}},
      {"the documented example", mixed},
      {"a long fill", Bytes(1000, 0xEE)},
      {"a long pair fill",
       [] {
         Bytes b;
         for (int i = 0; i < 300; ++i)
           b.insert(b.end(), {0x01, 0x02});
         return b;
       }()},
      {"noise", noise(5000)},
      {"the largest body", Bytes(32768, 0)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(roundTrip(c.input), c.input) << c.name;
  // Runs become fills: the example takes 6 + 1 literal bytes and two fills.
  EXPECT_EQ(compressRuns(mixed),
            (Bytes{0x05, 'A', 'B', 'C', 'D', 'E', 'F', 0x82, 0x5A, 0xC1, 0x34, 0x12}));
}

TEST(AgentCipher, MatchesTheConsoleRc4WithThePaddedKey) {
  const std::string key = "session-key text";
  Bytes padded(shared::kRc4SessionKeySize, 0);
  std::copy(key.begin(), key.end(), padded.begin());
  shared::Rc4 console(padded);
  AgentCipher agent(key);
  for (size_t size : {1u, 5u, 4096u}) {
    Bytes a(size, 0x42);
    Bytes b = a;
    console.apply(a);
    agent.apply(b);
    EXPECT_EQ(a, b) << size;
  }
}

}  // namespace
}  // namespace zel::refagent
