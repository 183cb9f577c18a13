// Dictionary-coded rectangles (order 182) against the former dictionary
// decoder: random and hostile orders (new rectangles inside and outside the
// section, rows as long as the scan lines, continuations that resume inside
// a row, strings that run over a row's end, entries that name nothing yet,
// data cut short, and enough tokens to wrap the dictionary) must leave the
// same pixels and the same row walk as the chain-walking decoder writing
// through the same row windows.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "remoteview/framebuffer/frame_buffer.h"
#include "remoteview/framebuffer/row_windows.h"
#include "remoteview/tests/frame_buffer_orders.h"
#include "remoteview/tests/reference_decoder/reference_decoder.h"
#include "remoteview/tests/view_fixture.h"

namespace zel::remoteview {
namespace {

using testing::Bytes;
using testing::declareOrder;
using testing::dictionaryOrder;
using testing::ViewFixture;

constexpr int32_t kWidth = 203;
constexpr int32_t kHeight = 150;

// The frame buffer as the handler of order 182 kept it with the former
// decoder: its own section, row walk and dictionary.
struct Reference {
  Reference(int32_t height, uint16_t bits) {
    gdi::DibHeader h;
    h.width = kWidth;
    h.height = height;
    h.bitCount = bits;
    fb.section = gdi::Surface::createDib(h, std::vector<gdi::RgbQuad>(bits <= 8 ? 1u << bits : 0));
    fb.width = kWidth;
    fb.height = height;
    fb.bitsPerPixel = bits;
  }
  void run(const Bytes& order) {
    const std::span<const uint8_t> o = order.span();
    auto i16 = [&](size_t at) { return int16_t(o[at] | (o[at + 1] << 8)); };
    if (!(o[12] & 0x80) && !framebuffer::startRows(fb, i16(3), i16(5), i16(7), i16(9))) return;
    if (!fb.walk.open) return;
    framebuffer::RowWindows windows(fb);
    size_t filled = 0;
    const auto result = decoder.decode(o.subspan(13), windows.first(), &windows, &filled);
    windows.finish(filled);
    if (result != reference::ReferenceDecoder::Result::Ok) fb.walk.open = false;
  }
  framebuffer::FrameBuffer fb;
  reference::ReferenceDecoder decoder;
};

struct Orders {
  std::mt19937 random;
  int32_t stride;
  int bits;

  int32_t pick(int32_t n) { return int32_t(random() % uint32_t(n)); }

  // Tokens mostly of short strings (entry 0 and the first entries) so that
  // many fit a rectangle and the dictionary fills; now and then a recent
  // entry (a long chain), any entry, or one that names nothing yet.
  Bytes tokens(uint32_t next, bool wrapped, size_t count) {
    Bytes b;
    const uint32_t limit = wrapped ? 65536 : next;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t p = random() % 1000;
      uint32_t entry = 0;
      if (p < 3) {
        entry = random() % 65536;
      } else if (p < 6) {
        entry = next;
      } else if (p < 30) {
        entry = (next + limit - 1 - random() % 8) % limit;
      } else if (p < 60) {
        entry = random() % limit;
      } else if (p < 600) {
        entry = random() % std::min<uint32_t>(limit, 300);
      }
      b.u16(entry).u8(uint8_t(random() % 3 == 0 ? random() : 'a' + random() % 3));
    }
    if (random() % 5 == 0 && b.size() > 0) return Bytes{}.add(b.span().first(random() % b.size()));
    return b;
  }

  // A rectangle of the whole section filled with about 21,000 literals,
  // each of which adds an entry: a few of them wrap the dictionary.
  Bytes filler(bool bottomUp) {
    Bytes data;
    for (size_t i = 0; i < 21000; ++i)
      data.u16(0).u8(uint8_t(random()));
    // Its rows start at the section's first byte (the bottom row when the
    // rows are stored bottom-up).
    return dictionaryOrder(0, bottomUp ? kHeight - 1 : 0, stride, kHeight, false, data);
  }

  // A new rectangle (mostly inside the section, sometimes rows as long as
  // the scan lines, sometimes reaching outside it) or a continuation.
  Bytes order(const Bytes& data) {
    int32_t left = pick(kWidth), top = pick(kHeight);
    int32_t rowEnd = int32_t(left * bits / 8) + 1 + pick(stride - left * bits / 8);
    int32_t rows = 1 + pick(kHeight - top);
    const uint32_t p = random() % 100;
    if (p < 15) {
      left = 0;
      rowEnd = stride;
    } else if (p < 20) {
      left = pick(400) - 100;
      top = pick(300) - 100;
      rowEnd = pick(stride + 200) - 50;
      rows = pick(400) - 100;
    }
    return dictionaryOrder(left, top, rowEnd, rows, p >= 50, data);
  }
};

TEST(FrameBufferDictionaryCross, SamePixelsAsTheChainWalk) {
  struct Case {
    const char* what;
    int32_t height;
    uint16_t bits;
    uint32_t seed;
  };
  const Case cases[] = {
      {"8 bits, bottom-up", kHeight, 8, 1},
      {"8 bits, top-down", -kHeight, 8, 2},
      {"32 bits, bottom-up", kHeight, 32, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewFixture f;
    f.startWithScreen(kWidth, kHeight);
    f.run(declareOrder(kWidth, c.height, c.bits, c.bits <= 8 ? size_t(1) << c.bits : 0));
    ASSERT_TRUE(f.session.frameBuffer && f.session.frameBuffer->section);
    framebuffer::FrameBuffer& fb = *f.session.frameBuffer;
    Reference ref(c.height, c.bits);
    ASSERT_EQ(ref.fb.stride(), fb.stride());
    Orders orders{std::mt19937(c.seed), int32_t(fb.stride()), c.bits};
    bool wrapped = false;
    for (int n = 0; n < 400 && !(wrapped && n > 200); ++n) {
      const uint32_t before = ref.decoder.nextEntry();
      // Fillers every fourth order until the dictionary wraps.
      const Bytes order =
          !wrapped && n % 4 == 3
              ? orders.filler(c.height > 0)
              : orders.order(orders.tokens(before, wrapped, 10 + orders.random() % 4000));
      f.run(order);
      ref.run(order);
      ASSERT_EQ(fb.walk.open, ref.fb.walk.open) << n;
      ASSERT_EQ(fb.walk.position, ref.fb.walk.position) << n;
      ASSERT_EQ(fb.walk.leftInRow, ref.fb.walk.leftInRow) << n;
      const uint8_t* got = fb.section->bits();
      const uint8_t* want = ref.fb.section->bits();
      ASSERT_EQ(std::vector<uint8_t>(got, got + fb.size()),
                std::vector<uint8_t>(want, want + ref.fb.size()))
          << n;
      if (fb.decoder) {
        ASSERT_EQ(fb.decoder->nextEntry(), ref.decoder.nextEntry()) << n;
      }
      if (ref.decoder.nextEntry() < before) wrapped = true;
    }
    EXPECT_TRUE(wrapped);
  }
}

}  // namespace
}  // namespace zel::remoteview
