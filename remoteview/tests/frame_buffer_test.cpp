// Frame-buffer mode: the section that takes the offscreen bitmap's place,
// its three patch forms written byte for byte into the section, the show
// order, the palette that follows the colour table, the discard on 130, a
// view reset and the release, and orders from an agent that reach past the
// section or the scratch buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "remoteview/caches/palette_setup.h"
#include "remoteview/framebuffer/pixel_runs.h"
#include "remoteview/stream/order_table.h"
#include "remoteview/tests/frame_buffer_orders.h"
#include "remoteview/tests/view_fixture.h"

namespace zel::remoteview {
namespace {

using testing::Bytes;
using testing::declareOrder;
using testing::dictionaryOrder;
using testing::ViewFixture;

Bytes runLengthOrder(int left, int top, int right, int bottom, const Bytes& data) {
  return Bytes{173}.i16(left).i16(top).i16(right).i16(bottom).u16(uint32_t(data.size())).add(data);
}

Bytes xorOrder(uint32_t offset, const Bytes& data) {
  return Bytes{175}.u32(offset).u16(uint32_t(data.size())).add(data);
}

Bytes showOrder(int left, int top, int right, int bottom) {
  return Bytes{177}.i16(left).i16(top).i16(right).i16(bottom);
}

// Dictionary data that spells `bytes` out as literals (entry 0 each).
Bytes literalTokens(const std::vector<uint8_t>& bytes) {
  Bytes b;
  for (uint8_t v : bytes)
    b.u16(0).u8(v);
  return b;
}

std::vector<uint8_t> sequence(size_t n, uint8_t from) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = uint8_t(from + i);
  return v;
}

// A session with a 64 x 48 remote screen and a 40 x 30 window at origin
// (8, 4).
struct FrameFixture : ViewFixture {
  FrameFixture() {
    startWithScreen(64, 48);
    std::lock_guard lock(session.screen.drawing);
    session.screen.origin = gdi::Point{8, 4};
    session.screen.resizeWindow(Size{40, 30});
  }
  framebuffer::FrameBuffer& fb() { return *session.frameBuffer; }
  const uint8_t* pixel(int x, int y) { return fb().section->bits() + fb().offsetOf(x, y); }
  std::vector<uint8_t> rowBytes(int x, int y, size_t n) {
    return std::vector<uint8_t>(pixel(x, y), pixel(x, y) + n);
  }
  // The stream is still in step: an order 150 after `message` runs.
  bool inStep(const Bytes& message) {
    session.stream.previousCode = 0;
    run(Bytes{}.add(message).add(Bytes{150}));
    return session.stream.previousCode == 150;
  }
};

TEST(FrameBufferRuns, DecodeByDepth) {
  struct Case {
    const char* what;
    int bits;
    std::vector<uint8_t> data;
    std::vector<uint8_t> out;
    size_t room = 64;
  };
  const Case cases[] = {
      {"8-bit repeat and literals", 8, {0x83, 0x41, 0x02, 0x42, 0x43}, {'A', 'A', 'A', 'B', 'C'}},
      {"8-bit repeat of 0 writes nothing", 8, {0x80, 0x41, 0x01, 0x42}, {'B'}},
      {"8-bit literals cut by the data", 8, {0x05, 0x42, 0x43}, {'B', 'C'}},
      {"8-bit output clipped", 8, {0xFF, 0x41}, {'A', 'A', 'A'}, 3},
      {"a lone control byte", 8, {0x83}, {}},
      {"16-bit",
       16,
       {0x02, 0x80, 0x34, 0x12, 0x01, 0x00, 0x78, 0x56},
       {0x34, 0x12, 0x34, 0x12, 0x78, 0x56}},
      {"16-bit stops with 2 bytes left", 16, {0x01, 0x80, 0x34}, {}},
      {"32-bit",
       32,
       {0x02, 0, 0, 0x80, 1, 2, 3, 4, 0x01, 0, 0, 0, 9, 8, 7, 6},
       {1, 2, 3, 4, 1, 2, 3, 4, 9, 8, 7, 6}},
      {"32-bit output clipped to whole pixels",
       32,
       {0x05, 0, 0, 0x80, 1, 2, 3, 4},
       {1, 2, 3, 4},
       6},
      {"24 bits have no form", 24, {0x83, 0x41}, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(c.room, 0xEE);
    const size_t n = framebuffer::decodeRuns(c.bits, c.data, out);
    out.resize(n);
    EXPECT_EQ(out, c.out) << c.what;
  }
}

TEST(FrameBufferRuns, XorPatches) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    std::vector<uint8_t> after;
  };
  const Case cases[] = {
      {"a repeated byte inverts two bytes", {0x82, 0xFF}, {0xFE, 0xFD, 0x03, 0x04}},
      {"literals each XOR one byte", {0x02, 0x10, 0x20, 0x81, 0x01}, {0x11, 0x22, 0x02, 0x04}},
      {"runs stop at the target's end", {0xFF, 0xFF, 0x01, 0x55}, {0xFE, 0xFD, 0xFC, 0xFB}},
      {"a skip of zeros moves on", {0x83, 0x00, 0x01, 0xFF}, {0x01, 0x02, 0x03, 0xFB}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> target{1, 2, 3, 4};
    framebuffer::applyXorRuns(c.data, target);
    EXPECT_EQ(target, c.after) << c.what;
  }
}

TEST(FrameBuffer, DeclareLengthsAndStrides) {
  EXPECT_EQ(orderLength(declareOrder(16, 16, 8, 256).span()), 1065);
  EXPECT_EQ(orderLength(declareOrder(16, 16, 16).span()), 41);
  EXPECT_EQ(orderLength(declareOrder(16, 16, 32).span()), 41);
  FrameFixture f;
  f.run(declareOrder(101, 10, 8, 256));
  EXPECT_EQ(f.fb().stride(), 104u);
  f.run(declareOrder(101, 10, 4, 16));
  EXPECT_EQ(f.fb().stride(), 52u);
}

TEST(FrameBuffer, SectionReplacesTheOffscreenBitmapUntilDiscarded) {
  FrameFixture f;
  ScreenState& screen = f.session.screen;
  const std::shared_ptr<gdi::Surface> bitmap = screen.offscreenDc->surfacePtr();
  f.run(declareOrder(64, 48, 8, 256));
  ASSERT_TRUE(f.session.frameBuffer);
  EXPECT_EQ(screen.offscreenDc->surfacePtr(), f.fb().section);
  // The colour table went to the window as a palette order.
  EXPECT_EQ(f.session.colour.palette[5], (gdi::PaletteEntry{15, 250, 5, 0}));
  EXPECT_TRUE(f.session.colour.paletteReceived);
  // A second 172 replaces the section; the bitmap it took the place of stays
  // the one that comes back.
  f.run(declareOrder(32, 32, 32));
  EXPECT_EQ(screen.offscreenDc->surfacePtr(), f.fb().section);
  f.run(Bytes{130}.i16(64).i16(48));
  EXPECT_FALSE(f.session.frameBuffer);
  EXPECT_EQ(screen.offscreenDc->surfacePtr(), bitmap);
  // 130 of another size after a frame buffer makes a bitmap of that size.
  f.run(declareOrder(32, 32, 32));
  f.run(Bytes{130}.i16(80).i16(60));
  EXPECT_EQ(screen.offscreen()->width(), 80);
  EXPECT_EQ(screen.offscreen()->height(), 60);
}

TEST(FrameBuffer, ReleaseAndViewResetDiscardIt) {
  FrameFixture f;
  f.run(declareOrder(64, 48, 16));
  releaseAll(f.session, false);
  EXPECT_FALSE(f.session.frameBuffer);
  f.run(declareOrder(64, 48, 16));
  releaseAll(f.session, true);
  EXPECT_FALSE(f.session.frameBuffer);
  EXPECT_FALSE(f.session.screen.offscreenDc);
}

TEST(FrameBuffer, WithoutAnOffscreenBitmapTheSectionBringsItsOwnContext) {
  FrameFixture f;
  f.session.screen.offscreenDc.reset();
  f.run(declareOrder(64, 48, 32));
  ASSERT_TRUE(f.session.screen.offscreenDc);
  f.run(Bytes{130}.i16(64).i16(48));
  // The offscreen bitmap of the new size is made as without a frame buffer.
  ASSERT_TRUE(f.session.screen.offscreen());
  EXPECT_NE(f.session.screen.offscreen()->kind(), gdi::SurfaceKind::DibSection);
}

TEST(FrameBuffer, PaletteOrdersSetTheColourTable) {
  FrameFixture f;
  f.run(declareOrder(8, 8, 8, 256));
  f.run(Bytes{121}.u8(3).u16(1).u8(0x30).u8(0x20).u8(0x10));  // blue, green, red
  const auto& table = f.fb().section->colorTable()->entries;
  EXPECT_EQ(table[3], (gdi::RgbQuad{0x30, 0x20, 0x10, 0}));
  f.run(Bytes{153}.u8(4).u16(1).u8(0x11).u8(0x22).u8(0x33).u8(0));  // red, green, blue, flags
  EXPECT_EQ(f.fb().section->colorTable()->entries[4], (gdi::RgbQuad{0x33, 0x22, 0x11, 0}));
}

TEST(FrameBuffer, RunLengthRectanglesAtEachDepth) {
  struct Case {
    uint16_t bits;
    int32_t height;  // sign: bottom-up or top-down
    Bytes data;
    std::vector<uint8_t> row0, row1;
  };
  const Case cases[] = {
      {8, 48, Bytes{0x83, 0x41, 0x03, 0x42, 0x43, 0x44}, {0x41, 0x41, 0x41}, {0x42, 0x43, 0x44}},
      {16,
       -48,
       Bytes{}.u16(0x8003).u16(0x1234).u16(3).u16(1).u16(2).u16(3),
       {0x34, 0x12, 0x34, 0x12, 0x34, 0x12},
       {1, 0, 2, 0, 3, 0}},
      {32,
       48,
       Bytes{}.u32(0x80000003).u32(0x00A0B0C0).u32(3).u32(1).u32(2).u32(3),
       {0xC0, 0xB0, 0xA0, 0, 0xC0, 0xB0, 0xA0, 0, 0xC0, 0xB0, 0xA0, 0},
       {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    FrameFixture f;
    f.run(declareOrder(64, c.height, c.bits, c.bits <= 8 ? 256 : 0));
    f.host.drawn.clear();
    f.run(runLengthOrder(10, 5, 13, 7, c.data));
    const size_t n = size_t(3) * c.bits / 8;
    EXPECT_EQ(f.rowBytes(10, 5, n), c.row0) << c.bits;
    EXPECT_EQ(f.rowBytes(10, 6, n), c.row1) << c.bits;
    // The pixels around are untouched and the window shows the rectangle
    // with a pixel around it at once.
    EXPECT_EQ(f.rowBytes(9, 5, c.bits / 8u), std::vector<uint8_t>(c.bits / 8u, 0)) << c.bits;
    ASSERT_EQ(f.host.drawn.size(), 1u);
    EXPECT_EQ(f.host.drawn[0], (gdi::Rect{1, 0, 6, 4})) << c.bits;
    if (c.bits == 32) {
      EXPECT_EQ(f.session.screen.windowDc->surface().colorAt(2, 1), gdi::rgb(0xA0, 0xB0, 0xC0));
    }
  }
}

TEST(FrameBuffer, XorPatchAtAByteOffsetWaitsForShow) {
  FrameFixture f;
  f.run(declareOrder(64, -48, 32));
  const size_t at = f.fb().offsetOf(20, 10);
  f.host.drawn.clear();
  f.run(xorOrder(uint32_t(at), Bytes{0x82, 0xFF, 0x02, 0x0F, 0xF0}));
  EXPECT_EQ(f.rowBytes(20, 10, 5), (std::vector<uint8_t>{0xFF, 0xFF, 0x0F, 0xF0, 0}));
  EXPECT_TRUE(f.host.drawn.empty());
  f.run(showOrder(20, 10, 22, 11));
  // Blue, green, red and the unused byte of the first pixel.
  EXPECT_EQ(f.session.screen.windowDc->surface().colorAt(12, 6), gdi::rgb(0x0F, 0xFF, 0xFF));
  EXPECT_EQ(f.session.screen.windowDc->surface().colorAt(13, 6), gdi::rgb(0, 0, 0));
}

TEST(FrameBuffer, DictionaryRowsContinueWhereTheOrderEnded) {
  FrameFixture f;
  f.run(declareOrder(64, 48, 8, 256));  // bottom-up: rows follow in memory
  const auto data = sequence(100, 1);
  // A rectangle of 40-byte rows from (4, 20); the first order ends after 10
  // bytes of the first row.
  f.run(dictionaryOrder(4, 20, 44, 3, false,
                        literalTokens(std::vector<uint8_t>(data.begin(), data.begin() + 10))));
  const framebuffer::RowWalk& walk = f.fb().walk;
  EXPECT_EQ(walk.position, f.fb().offsetOf(4, 20) + 10);
  EXPECT_EQ(walk.leftInRow, 30u);
  // The continuation fills the 30 bytes, then the next row in memory.
  f.run(dictionaryOrder(0, 0, 0, 0, true,
                        literalTokens(std::vector<uint8_t>(data.begin() + 10, data.end()))));
  const size_t stride = f.fb().stride();
  const uint8_t* first = f.pixel(4, 20);
  EXPECT_EQ(std::vector<uint8_t>(first, first + 40),
            std::vector<uint8_t>(data.begin(), data.begin() + 40));
  EXPECT_EQ(std::vector<uint8_t>(first + stride, first + stride + 40),
            std::vector<uint8_t>(data.begin() + 40, data.begin() + 80));
  EXPECT_EQ(std::vector<uint8_t>(first + 2 * stride, first + 2 * stride + 20),
            std::vector<uint8_t>(data.begin() + 80, data.end()));
  EXPECT_EQ(first[40], 0);  // nothing past the row's end
  EXPECT_EQ(walk.leftInRow, 20u);
}

TEST(FrameBuffer, DictionaryStringsCrossRowsAndTheDictionaryLasts) {
  FrameFixture f;
  f.run(declareOrder(8, -4, 8, 256));  // stride 8, 3-byte rows from x = 2
  // Entry 1 = "ab", entry 2 = "abc": one string runs over a row's end.
  f.run(dictionaryOrder(2, 0, 5, 4, false,
                        Bytes{}.u16(0).u8('a').u16(1).u8('b').u16(2).u8('c').u16(3).u8('d')));
  EXPECT_EQ(f.rowBytes(2, 0, 3), (std::vector<uint8_t>{'a', 'a', 'b'}));
  EXPECT_EQ(f.rowBytes(2, 1, 3), (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(f.rowBytes(2, 2, 3), (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(f.rowBytes(2, 3, 1), (std::vector<uint8_t>{'d'}));
  EXPECT_EQ(f.rowBytes(0, 1, 2), (std::vector<uint8_t>{0, 0}));
  // A new rectangle in the same frame buffer uses the entries made before.
  f.run(dictionaryOrder(0, 0, 8, 1, false, Bytes{}.u16(4).u8('e')));
  EXPECT_EQ(f.rowBytes(0, 0, 5), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e'}));
}

TEST(FrameBuffer, DictionaryRowsAsLongAsTheScanLines) {
  FrameFixture f;
  f.run(declareOrder(4, -3, 8, 256));  // stride 4
  const auto data = sequence(10, 1);
  f.run(dictionaryOrder(0, 1, 4, 2, false, literalTokens(data)));
  // Two rows are filled; what goes past them is dropped with a trace.
  EXPECT_EQ(f.rowBytes(0, 1, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(f.rowBytes(0, 2, 4), (std::vector<uint8_t>{5, 6, 7, 8}));
  EXPECT_EQ(f.rowBytes(0, 0, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_TRUE(f.traced("output past its rows"));
}

TEST(FrameBuffer, WithoutAFrameBufferThePatchesKeepTheirLengths) {
  FrameFixture f;
  EXPECT_TRUE(f.inStep(runLengthOrder(0, 0, 2, 2, Bytes{0x84, 0x41})));
  EXPECT_TRUE(f.inStep(xorOrder(0, Bytes{0x82, 0xFF})));
  EXPECT_TRUE(f.inStep(dictionaryOrder(0, 0, 4, 1, false, literalTokens({1, 2}))));
  EXPECT_TRUE(f.inStep(showOrder(0, 0, 8, 8)));
}

TEST(FrameBuffer, HostileOrdersAreRefusedAndTheStreamGoesOn) {
  struct Attack {
    const char* what;
    Bytes message;
  };
  const std::vector<Attack> attacks = {
      {"more than 32 bits per pixel", declareOrder(16, 16, 48)},
      {"a negative width", declareOrder(-16, 16, 32)},
      {"a width past any screen", declareOrder(1 << 30, 16, 32)},
      {"a height past any screen", declareOrder(16, -(1 << 30), 32)},
      {"a rectangle past the right edge", runLengthOrder(60, 0, 70, 2, Bytes{0xFF, 0x41})},
      {"a rectangle with negative corners", runLengthOrder(-5, -5, 2, 2, Bytes{0xFF, 0x41})},
      {"a rectangle larger than the scratch", runLengthOrder(0, 0, 64, 48, Bytes{0xFF, 0x41})},
      {"upside-down rectangle", runLengthOrder(10, 10, 5, 5, Bytes{0xFF, 0x41})},
      {"a patch past the frame buffer", xorOrder(64 * 48 * 4, Bytes{0x82, 0xFF})},
      {"a patch running off the end", xorOrder(64 * 48 * 4 - 2, Bytes{0xFF, 0xFF, 0x7F})},
      {"dictionary rows past the bottom",
       dictionaryOrder(0, 40, 256, 20, false, literalTokens({1}))},
      {"a row end past the stride", dictionaryOrder(0, 0, 1000, 1, false, literalTokens({1}))},
      {"a row end before the left edge", dictionaryOrder(10, 0, 4, 1, false, literalTokens({1}))},
      {"an unknown entry", dictionaryOrder(0, 0, 8, 1, false, Bytes{}.u16(60000).u8(1))},
      {"a continuation of nothing", dictionaryOrder(0, 0, 0, 0, true, literalTokens({1, 2}))},
      {"a show past the screen", showOrder(-30000, -30000, 30000, 30000)},
  };
  for (const Attack& a : attacks) {
    FrameFixture f;
    f.run(declareOrder(64, 48, 32));
    ASSERT_TRUE(f.session.frameBuffer);
    EXPECT_TRUE(f.inStep(a.message)) << a.what;
    if (f.session.frameBuffer && f.fb().section) {
      EXPECT_EQ(f.fb().section->width(), 64) << a.what;
    }
  }
  // A colour table cut by the end of the message: the order cannot be
  // skipped, but the frame buffer stays as it was.
  FrameFixture f;
  f.run(declareOrder(64, 48, 32));
  f.run(Bytes{}.add(declareOrder(16, 16, 8, 0)).fill(100, 0));
  EXPECT_EQ(f.fb().section->width(), 64);
  EXPECT_TRUE(f.traced("colour table"));
}

}  // namespace
}  // namespace zel::remoteview
