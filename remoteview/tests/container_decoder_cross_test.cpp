// The dictionary decoder against its former byte-by-byte form: the same
// random and hostile token streams, into one span or through runs of output
// windows, must give the same bytes, the same results and the same
// dictionary, before and after the dictionary wraps.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "remoteview/stream/container_decoder.h"
#include "remoteview/tests/reference_decoder/reference_decoder.h"

namespace zel::remoteview {
namespace {

// Hands out windows of random sizes (the same sizes for the same seed) from
// one buffer, up to its end.
class RandomWindows final : public WindowSource {
 public:
  RandomWindows(uint32_t seed, size_t total) : random_(seed), buffer_(total, 0xEE) {}
  std::span<uint8_t> first() { return take(); }
  std::span<uint8_t> next(size_t filled) override {
    fills_.push_back(filled);
    return take();
  }
  const std::vector<uint8_t>& buffer() const { return buffer_; }
  const std::vector<size_t>& fills() const { return fills_; }

 private:
  std::span<uint8_t> take() {
    const size_t size = std::min(size_t(random_() % 5000 + 1), buffer_.size() - at_);
    const std::span<uint8_t> w(buffer_.data() + at_, size);
    at_ += size;
    return w;
  }
  std::mt19937 random_;
  std::vector<uint8_t> buffer_;
  size_t at_ = 0;
  std::vector<size_t> fills_;
};

struct Stream {
  std::mt19937 random;
  // Tokens naming entries below `next`, mostly the recent ones (long chains)
  // or short ones; now and then a hostile entry number or the entry about to
  // be overwritten (a chain that loops after a wrap); sometimes cut short.
  std::vector<uint8_t> tokens(uint32_t next, bool wrapped, size_t count) {
    std::vector<uint8_t> data;
    const bool hostile = random() % 5 == 0;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t limit = wrapped ? ContainerDecoder::kEntries : next;
      uint32_t entry = 0;
      const uint32_t pick = random() % 1000;
      if (hostile && pick < 3) {
        entry = random() % 65536;
      } else if (hostile && pick < 10) {
        entry = next;
      } else if (pick < 60) {
        entry = (next + limit - 1 - random() % 8) % limit;
      } else if (pick < 200) {
        entry = random() % std::min<uint32_t>(limit, 64);
      } else {
        entry = random() % limit;
      }
      data.push_back(uint8_t(entry));
      data.push_back(uint8_t(entry >> 8));
      data.push_back(uint8_t(random() % 4 == 0 ? random() : 'a' + random() % 3));
    }
    if (random() % 4 == 0 && !data.empty()) data.resize(random() % data.size());
    return data;
  }
};

TEST(ContainerDecoderCross, SameOutputAndRefusalsAsTheChainWalk) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    ContainerDecoder fast;
    reference::ReferenceDecoder slow;
    Stream stream{std::mt19937(seed)};
    bool wrapped = false, wrappedOnce = false;
    for (int call = 0; call < 160; ++call) {
      ASSERT_EQ(fast.nextEntry(), slow.nextEntry());
      if (stream.random() % 100 == 0) {
        fast.reset();
        slow.reset();
        wrapped = false;
      }
      const uint32_t before = fast.nextEntry();
      const auto data = stream.tokens(before, wrapped, 200 + stream.random() % 3000);
      if (stream.random() % 3 == 0) {
        std::vector<uint8_t> a(ContainerDecoder::kMaxOutput, 0xEE), b(a.size(), 0xEE);
        size_t na = 0, nb = 0;
        const auto ra = fast.decode(data, a, &na);
        const auto rb = slow.decode(data, b, &nb);
        ASSERT_EQ(int(ra), int(rb)) << call;
        ASSERT_EQ(na, nb) << call;
        ASSERT_EQ(a, b) << call;
      } else {
        const uint32_t windows = stream.random();
        RandomWindows wa(windows, 1 << 18), wb(windows, 1 << 18);
        size_t na = 0, nb = 0;
        const auto ra = fast.decode(data, wa.first(), &wa, &na);
        const auto rb = slow.decode(data, wb.first(), &wb, &nb);
        ASSERT_EQ(int(ra), int(rb)) << call;
        ASSERT_EQ(na, nb) << call;
        ASSERT_EQ(wa.fills(), wb.fills()) << call;
        ASSERT_EQ(wa.buffer(), wb.buffer()) << call;
      }
      if (fast.nextEntry() < before) wrapped = wrappedOnce = true;
      for (int i = 0; i < 20; ++i) {
        const auto entry = uint16_t(stream.random());
        ASSERT_EQ(fast.entryString(entry), slow.entryString(entry)) << call << " entry " << entry;
      }
    }
    EXPECT_TRUE(wrappedOnce);
  }
}

}  // namespace
}  // namespace zel::remoteview
