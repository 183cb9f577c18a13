// Brushes of every kind, aligned to the brush origin, in pattern fills and
// in shapes.
#include <gtest/gtest.h>

#include "gdi/blit.h"
#include "gdi/fill.h"
#include "gdi/polygon.h"
#include "gdi/rop3.h"
#include "gdi/tests/canvas.h"

namespace zel::gdi {
namespace {

using namespace testing;

ColorRef patternColor(int32_t x, int32_t y) {
  return rgb(uint8_t(x * 30), uint8_t(y * 30), uint8_t(100 + x + y));
}

// A w x h 24-bit DIB whose pixel (x, y) has patternColor(x, y).
std::shared_ptr<Brush> dibPattern(int32_t w, int32_t h) {
  BitmapInfo info;
  info.header.width = w;
  info.header.height = h;  // bottom-up
  info.header.bitCount = 24;
  const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
  std::vector<uint8_t> bits(stride * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = bits.data() + size_t(h - 1 - y) * stride + size_t(x) * 3;
      const ColorRef c = patternColor(x, y);
      p[0] = blueOf(c);
      p[1] = greenOf(c);
      p[2] = redOf(c);
    }
  return Brush::fromDib(info, bits, ColorUse::Rgb);
}

int32_t wrap(int32_t v, int32_t m) {
  return ((v % m) + m) % m;
}

TEST(Brush, PatternsRepeatFromTheBrushOriginInFillsAndShapes) {
  // The DIB pattern may have any size; an 8x8 device bitmap pattern too.
  auto bitmap = Surface::createDevice(*Display::trueColor(), 8, 8);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x)
      bitmap->setRawAt(x, y, bitmap->rawOfColor(patternColor(x, y)));
  const struct {
    std::shared_ptr<Brush> brush;
    int32_t w, h;
  } cases[] = {
      {dibPattern(8, 8), 8, 8}, {dibPattern(5, 3), 5, 3}, {Brush::fromPattern(*bitmap), 8, 8}};
  for (const auto& k : cases) {
    ASSERT_TRUE(k.brush);
    for (const Point origin : {Point{0, 0}, Point{3, 5}, Point{-2, 9}}) {
      SCOPED_TRACE(::testing::Message()
                   << k.w << "x" << k.h << " origin " << origin.x << "," << origin.y);
      Canvas fill(20, 20), shape(20, 20);
      for (Canvas* c : {&fill, &shape}) {
        c->dc.selectBrush(k.brush);
        c->dc.setBrushOrigin(origin);
      }
      ASSERT_TRUE(patBlt(fill.dc, 1, 2, 18, 17, kPatCopy));
      shape.dc.selectPen(Pen::cosmetic(int(PenStyle::Null), kBlack));
      const Point square[] = {{1, 2}, {19, 2}, {19, 19}, {1, 19}};
      ASSERT_TRUE(polygon(shape.dc, square));
      for (int32_t y = 2; y < 19; ++y)
        for (int32_t x = 1; x < 19; ++x) {
          const ColorRef want = patternColor(wrap(x - origin.x, k.w), wrap(y - origin.y, k.h));
          ASSERT_EQ(fill.surface->colorAt(x, y), want) << x << "," << y;
          ASSERT_EQ(shape.surface->colorAt(x, y), want) << x << "," << y;
        }
    }
  }
}

TEST(Brush, HollowBrushesPaintNothing) {
  Canvas c(6, 6);
  c.dc.selectBrush(Brush::hollow());
  c.dc.selectPen(Pen::cosmetic(int(PenStyle::Solid), kRed));
  const Point square[] = {{0, 0}, {5, 0}, {5, 5}, {0, 5}};
  ASSERT_TRUE(polygon(c.dc, square));
  ASSERT_TRUE(patBlt(c.dc, 0, 0, 6, 6, kPatInvert));
  ASSERT_TRUE(fillRect(c.dc, Rect{0, 0, 6, 6}, *Brush::hollow()));
  EXPECT_EQ(c.surface->colorAt(2, 2), kWhite);
  EXPECT_EQ(c.surface->colorAt(0, 2), kRed);
}

TEST(Brush, BadPatternsMakeNoBrush) {
  BitmapInfo info;
  info.header.width = 4;
  info.header.height = 4;
  info.header.bitCount = 24;
  const std::vector<uint8_t> shortBits(10);
  EXPECT_FALSE(Brush::fromDib(info, shortBits, ColorUse::Rgb));
  info.header.bitCount = 8;  // no colour table
  const std::vector<uint8_t> bits(64);
  EXPECT_FALSE(Brush::fromDib(info, bits, ColorUse::Rgb));
  EXPECT_FALSE(Brush::hatched(-1, kRed));
  EXPECT_FALSE(Brush::hatched(6, kRed));
}

}  // namespace
}  // namespace zel::gdi
