// The download's stream receiver: packed and plain streams into a file sink,
// and how each fault ends the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ftengine/engine/data_stream_receiver.h"
#include "ftengine/pack/stream_packer.h"
#include "ftengine/wire/ft_protocol.h"

namespace zel::ftengine {
namespace {

using Bytes = std::vector<std::uint8_t>;
using State = DataStreamReceiver::State;

// Places the payload after FT_DATA_HEADER_SIZE bytes of a buffer FT_DATA_OVERHEAD bytes longer
// than the payload, then lets finishDataBlock fill in the fields. The peer tag is always 5, the
// same value the keep-alive, cancel and status messages below carry.
Bytes dataBlock(std::span<const std::uint8_t> payload, std::uint16_t sequence,
                std::int32_t status) {
  Bytes b(payload.size() + FT_DATA_OVERHEAD);
  std::copy(payload.begin(), payload.end(), b.begin() + FT_DATA_HEADER_SIZE);
  DataBlockFields f;
  f.status = status;
  f.peerTag = 5;
  f.sequence = sequence;
  finishDataBlock(b, payload.size(), f);
  return b;
}

// Cuts payloads into blocks the way a sender does: status 0 on the last one.
std::vector<Bytes> blocksOf(const std::vector<Bytes>& payloads) {
  // Sequence numbers start at 1 and rise by one per block. Three payloads give sequences 1, 2, 3
  // with statuses FTERR_MORE, FTERR_MORE, FT_OK.
  std::vector<Bytes> out;
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    out.push_back(dataBlock(payloads[i], static_cast<std::uint16_t>(i + 1),
                            i + 1 == payloads.size() ? FT_OK : FTERR_MORE));
  }
  return out;
}

std::vector<Bytes> packedPayloads(const Bytes& file, LineEnds lineEnds) {
  std::vector<Bytes> payloads;
  // Collects each payload the packer hands over. finish() is called so the last, partly filled
  // payload is emitted too.
  StreamPacker packer(1000, lineEnds, [&](std::span<const std::uint8_t> p) {
    payloads.emplace_back(p.begin(), p.end());
    return true;
  });
  packer.write(file);
  packer.finish();
  return payloads;
}

// The sink lambda appends each write to file and reports FT_OK. It captures this, so a Received
// has to stay where it was built; a copy would keep writing into the original's file.
struct Received {
  Bytes file;
  DataStreamReceiver receiver;
  explicit Received(std::uint32_t flags, std::optional<std::uint64_t> announcedSize = std::nullopt)
      : receiver(
            flags, 4096,
            [this](std::span<const std::uint8_t> b) {
              file.insert(file.end(), b.begin(), b.end());
              return FT_OK;
            },
            announcedSize) {}
};

// The fixed seed gives the same bytes on every run. Only a, b, c, CR and LF are drawn, so bare
// CRs, bare LFs and CR LF pairs are all common.
Bytes someFile(std::size_t size) {
  std::mt19937 gen(3);
  Bytes f(size);
  for (auto& b : f)
    b = static_cast<std::uint8_t>("ab\r\nc"[gen() % 5]);
  return f;
}

TEST(StreamReceiver, PackedTextStreamArrivesWithCrLf) {
  const Bytes file = someFile(50000);
  Received r(FTF_COMPRESS | FTF_TEXT);
  auto blocks = blocksOf(packedPayloads(file, LineEnds::Text));
  ASSERT_GT(blocks.size(), 3u);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(r.receiver.take(blocks[i]),
              i + 1 < blocks.size() ? State::Receiving : State::Complete);
    if (i == 1) {
      // A keep-alive between data blocks leaves the state Receiving and adds nothing to the file.
      EXPECT_EQ(r.receiver.take(encodeKeepAlive(5)), State::Receiving);
    }
  }
  // The expected text output drops every CR and puts one before every LF. "a\r\nb" stays "a\r\nb",
  // while "\r\r\n" becomes "\r\n".
  Bytes expected;
  for (auto b : file) {
    if (b == '\r') continue;
    if (b == '\n') expected.push_back('\r');
    expected.push_back(b);
  }
  EXPECT_EQ(r.file, expected);
  EXPECT_EQ(r.receiver.status(), FT_OK);
}

TEST(StreamReceiver, PlainStreamIsCopied) {
  const Bytes file = someFile(3000);
  Received r(0);
  // Two data payloads and an empty one. The empty payload becomes the last block, with status
  // FT_OK, so the stream ends at exactly 3000 bytes.
  std::vector<Bytes> payloads = {Bytes(file.begin(), file.begin() + 1000),
                                 Bytes(file.begin() + 1000, file.end()), Bytes{}};
  for (const auto& b : blocksOf(payloads))
    r.receiver.take(b);
  EXPECT_EQ(r.receiver.state(), State::Complete);
  EXPECT_EQ(r.file, file);
}

// Each case feeds its messages to a fresh receiver and expects Failed with the case's status. A
// later good block must leave it Failed, so a failure is final.
TEST(StreamReceiver, FaultsEndTheStream) {
  const Bytes file = someFile(20000);
  const auto good = blocksOf(packedPayloads(file, LineEnds::Binary));
  struct Case {
    const char* name;
    std::vector<Bytes> messages;
    std::int32_t status;
  };
  Bytes badCrc = good[1];
  // One flipped bit in the second block makes its CRC fail.
  badCrc[30] ^= 0x40;
  Bytes garbage = dataBlock(Bytes{0xFF, 0xFF, 1}, 1, FT_OK);  // a code nobody assigned
  Bytes halfCode = dataBlock(Bytes{0, 0, 'a', 1}, 1, FT_OK);
  // Sequence skips good[1], so block 3 follows block 1. AgentError's status 32 becomes the
  // receiver's status as it is. A status message of 0 before the last block counts as unexpected.
  const std::vector<Case> cases = {
      {"Crc", {good[0], badCrc}, FTERR_CRC},
      {"Sequence", {good[0], good[2]}, FTERR_SEQUENCE},
      {"Cancel", {good[0], encodeCancelBlock(5)}, FTERR_CANCELLED},
      {"AgentError", {good[0], encodeStatusMessage(1, 32, 5)}, 32},
      {"StatusZeroMidStream", {good[0], encodeStatusMessage(1, 0, 5)}, FTERR_UNEXPECTED},
      {"BadPackedCode", {garbage}, FTERR_PROTOCOL},
      {"PackedStreamCut", {halfCode}, FTERR_PROTOCOL},
  };
  for (const auto& c : cases) {
    Received r(FTF_COMPRESS);
    State s = State::Receiving;
    for (const auto& m : c.messages)
      s = r.receiver.take(m);
    EXPECT_EQ(s, State::Failed) << c.name;
    EXPECT_EQ(r.receiver.status(), c.status) << c.name;
    EXPECT_EQ(r.receiver.take(good.back()), State::Failed) << c.name;
  }
}

// Cuts the file into 7000-byte payloads and adds an empty one at the end. 40000 bytes gives five
// full payloads, one of 5000, and the empty one.
std::vector<Bytes> plainPayloads(const Bytes& file) {
  std::vector<Bytes> payloads;
  for (std::size_t at = 0; at < file.size(); at += 7000)
    payloads.emplace_back(file.begin() + at, file.begin() + std::min(at + 7000, file.size()));
  payloads.emplace_back();
  return payloads;
}

// A stream is held to the size the agent announced: one that runs past it
// fails before the bytes beyond it are written, and says so (the agent is
// still sending); one that ends short of it fails at its last block. Text
// mode leaves the file's CRs behind, so there only running past counts.
TEST(StreamReceiver, StreamsAreHeldToTheAnnouncedSize) {
  const Bytes file = someFile(40000);
  // Text mode drops every CR, so the text stream carries size minus crs file bytes; that is the
  // carried value of the text mode.
  const auto crs = static_cast<std::int64_t>(std::count(file.begin(), file.end(), '\r'));
  const auto size = static_cast<std::int64_t>(file.size());
  struct Mode {
    const char* name;
    std::uint32_t flags;
    std::vector<Bytes> blocks;
    std::int64_t carried;  // the file bytes the stream carries
  };
  const Mode modes[] = {
      {"plain", 0, blocksOf(plainPayloads(file)), size},
      {"packed", FTF_COMPRESS, blocksOf(packedPayloads(file, LineEnds::Binary)), size},
      {"text", FTF_COMPRESS | FTF_TEXT, blocksOf(packedPayloads(file, LineEnds::Text)), size - crs},
  };
  struct Case {
    const char* name;
    std::optional<std::int64_t> announced;  // relative to the file's size
    bool plainOk, textOk;
  };
  const Case cases[] = {
      {"exact", 0, true, true},
      {"unknown", std::nullopt, true, true},
      {"one short", 1, false, true},
      {"one past", -1, false, true},
      {"one past the text", -crs - 1, false, false},
      {"nothing announced", -size, false, false},
  };
  for (const Mode& m : modes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << m.name << ", " << c.name);
      std::optional<std::uint64_t> announced;
      // announced is the file's size plus the case's offset. "one short" announces size + 1, one
      // more byte than plain and packed streams bring, so they fail at their last block. Text
      // streams carry fewer bytes than size anyway, so for them only announcing below the carried
      // count fails.
      if (c.announced) announced = static_cast<std::uint64_t>(size + *c.announced);
      Received r(m.flags, announced);
      State s = State::Receiving;
      for (const Bytes& b : m.blocks)
        s = r.receiver.take(b);
      const bool ok = (m.flags & FTF_TEXT) ? c.textOk : c.plainOk;
      EXPECT_EQ(s, ok ? State::Complete : State::Failed);
      EXPECT_EQ(r.receiver.status(), ok ? FT_OK : FTERR_SIZE_MISMATCH);
      // The receiver must report an overrun exactly when the announcement is below what the stream
      // carries. In plain "one past", 39999 < 40000: overran is true and at most 39999 bytes reach
      // the file.
      const bool past = announced && static_cast<std::int64_t>(*announced) < m.carried;
      EXPECT_EQ(r.receiver.overran(), past);
      if (past && !(m.flags & FTF_TEXT)) {
        EXPECT_LE(r.file.size(), *announced);
      }
      if (ok && !(m.flags & FTF_TEXT)) {
        EXPECT_EQ(r.file, file);
      }
    }
  }
}

// A nonzero result from the sink becomes the stream's status and fails it on the first block. This
// holds in plain mode and in packed mode.
TEST(StreamReceiver, WriteFailureIsTheStatus) {
  DataStreamReceiver r(0, 4096, [](std::span<const std::uint8_t>) { return 112; });  // disk full
  EXPECT_EQ(r.take(dataBlock(Bytes{1, 2, 3}, 1, FTERR_MORE)), State::Failed);
  EXPECT_EQ(r.status(), 112);
  DataStreamReceiver packed(FTF_COMPRESS, 1, [](std::span<const std::uint8_t>) { return 39; });
  EXPECT_EQ(packed.take(dataBlock(Bytes{0, 0, 'a', 0, 0, 'b'}, 1, FTERR_MORE)), State::Failed);
  EXPECT_EQ(packed.status(), 39);
}

}  // namespace
}  // namespace zel::ftengine
