// Lines, spans, polygons, pixels, rectangle fills and paths, with the clip
// of their orders on both passes.
#include <gtest/gtest.h>

#include "gdi/rop3.h"
#include "remoteview/draw/path_records.h"
#include "remoteview/tests/drawing_orders.h"
#include "remoteview/tests/screen_fixture.h"

namespace zel::remoteview {
namespace {

using namespace testing;

constexpr gdi::ColorRef kWhite = gdi::rgb(255, 255, 255);
constexpr gdi::ColorRef kRed = gdi::rgb(255, 0, 0);
constexpr gdi::ColorRef kBlue = gdi::rgb(0, 0, 255);
constexpr gdi::ColorRef kCyan = gdi::rgb(0, 255, 255);

// The offscreen row y as one character per pixel: '.' white, 'r' red, 'b'
// blue, 'c' cyan, '?' other.
struct Screen : ScreenFixture {
  using ScreenFixture::ScreenFixture;
  std::string row(int32_t y) {
    std::string out;
    for (int32_t x = 0; x < offscreen().width(); ++x) {
      const gdi::ColorRef c = at(x, y);
      out += c == kWhite ? '.' : c == kRed ? 'r' : c == kBlue ? 'b' : c == kCyan ? 'c' : '?';
    }
    return out;
  }
};

TEST(MixModes, RasterOperationOfEachMixMode) {
  EXPECT_EQ(mixModeRop(7), 0x5A0049u);
  EXPECT_EQ(mixModeRop(1), 0x000042u);
  EXPECT_EQ(mixModeRop(16), 0xFF0062u);
  EXPECT_EQ(mixModeRop(0), gdi::kPatCopy);
  EXPECT_EQ(mixModeRop(17), gdi::kPatCopy);
}

TEST(Lines, HorizontalLinesWithThePenOrTheLineBrush) {
  Screen f(16, 3);
  f.run(fillRect(0, 1, 16, 2, 0x0000FF)
            .add(pen(0, 0xFF0000))
            .add(attributes(2, 13, 0xFFFFFF, 0))
            .add(lineBrush(255))
            .add(hlines(1, {{2, 6}})));
  // The current pen became the line pen.
  EXPECT_EQ(f.session.drawing.pen, nullptr);
  EXPECT_NE(f.session.drawing.linePen, nullptr);
  // Line brush 4 with mix mode 7: one-pixel-high fills with PATINVERT.
  f.run(brush(4, 0, 0xFFFFFF, 0)
            .add(attributes(2, 7, 0xFFFFFF, 0))
            .add(lineBrush(4))
            .add(hlines(1, {{8, 12}, {14, 13}})));
  EXPECT_EQ(f.row(1), "rrbbbbrrccccrcrr");
  EXPECT_EQ(f.row(0), "................");
}

TEST(Lines, SpansTakeOneRunPerRowAndRepeatTheLast) {
  Screen f(8, 8);
  f.run(pen(0, 0xFF0000).add(lineBrush(255)).add(spans(1, 6, {{0, 2}, {1, 3}, {2, 5}})));
  EXPECT_EQ(f.row(0), "........");
  EXPECT_EQ(f.row(1), "bb......");
  EXPECT_EQ(f.row(2), ".bb.....");
  EXPECT_EQ(f.row(3), "..bbb...");
  EXPECT_EQ(f.row(5), "..bbb...");
  EXPECT_EQ(f.row(6), "........");
  // No runs, or rows running backwards, draw nothing.
  f.run(spans(0, 8, {}).add(spans(7, 2, {{0, 8}})));
  EXPECT_EQ(f.row(7), "........");
}

TEST(Lines, PolylineKeepsAtMost512Points) {
  Screen f(8, 8);
  Bytes order = Bytes{110}.add(noClip()).u16(513);
  for (int k = 0; k < 512; ++k)
    order.i16(k % 2).i16(0);
  order.i16(0).i16(7);  // the 513th point is ignored
  f.run(pen(0, 0x0000FF).add(order));
  EXPECT_EQ(f.row(0), "rr......");
  EXPECT_EQ(f.at(0, 5), kWhite);
}

TEST(Areas, PolygonFillModes) {
  // A five-pointed star drawn without outline: the alternate rule leaves
  // its centre empty, the winding rule fills it.
  const std::initializer_list<std::pair<int, int>> star = {
      {10, 0}, {16, 20}, {0, 7}, {20, 7}, {4, 20}};
  for (uint8_t code : {uint8_t(147), uint8_t(148)}) {
    Screen f(21, 21);
    f.run(pen(5, 0).add(brush(0, 0, 0xFF0000, 0)).add(polygon(code, 0, star)));
    EXPECT_EQ(f.at(10, 11), code == 147 ? kWhite : kBlue) << int(code);
    EXPECT_EQ(f.at(10, 3), kBlue) << int(code);
  }
}

TEST(Areas, PixelOnBothPasses) {
  Screen f(24, 8);
  f.session.screen.resizeWindow(Size{8, 8});
  f.session.screen.origin = gdi::Point{10, 0};
  f.run(Bytes{131}.i16(12).i16(3).u32(0x01000009));
  EXPECT_EQ(f.at(12, 3), gdi::rgb(166, 202, 240));
  EXPECT_EQ(f.session.screen.windowDc->surface().colorAt(2, 3), gdi::rgb(166, 202, 240));
}

TEST(Areas, FillRectKeepsItsBrushWhileTheColourStays) {
  Screen f(8, 8);
  f.run(fillRect(0, 0, 4, 4, 0x0000FF).add(fillRect(4, 4, 8, 8, 0x0000FF)));
  EXPECT_EQ(f.session.drawing.fillBrushesMade, 1u);
  EXPECT_EQ(f.at(7, 7), kRed);
  f.run(fillRect(0, 4, 4, 8, 0xFF0000));
  EXPECT_EQ(f.session.drawing.fillBrushesMade, 2u);
  EXPECT_EQ(f.at(0, 7), kBlue);
}

TEST(Clip, ResetOnBothPassesAfterTheOrder) {
  Screen f(16, 4);
  f.session.screen.resizeWindow(Size{8, 4});
  f.session.screen.origin = gdi::Point{4, 0};
  f.run(pen(0, 0xFF0000).add(lineBrush(255)).add(hlines(1, {{0, 16}}, clipRect(6, 0, 10, 4))));
  EXPECT_EQ(f.row(1), "......bbbb......");
  EXPECT_EQ(f.session.screen.offscreenDc->clip(), std::nullopt);
  EXPECT_EQ(f.session.screen.windowDc->clip(), std::nullopt);
  const gdi::Surface& w = f.session.screen.windowDc->surface();
  EXPECT_EQ(w.colorAt(1, 1), kWhite);
  EXPECT_EQ(w.colorAt(2, 1), kBlue);
  EXPECT_EQ(w.colorAt(5, 1), kBlue);
  EXPECT_EQ(w.colorAt(6, 1), kWhite);
}

// A sub-path record: flags, count and points.
Bytes record(uint32_t flags, std::initializer_list<std::pair<int, int>> points, uint32_t count) {
  Bytes b = Bytes{}.u32(flags).u32(count);
  for (auto [x, y] : points)
    b.i16(x).i16(y);
  return b;
}
Bytes record(uint32_t flags, std::initializer_list<std::pair<int, int>> points) {
  return record(flags, points, uint32_t(points.size()));
}

TEST(PathRecords, ClosedBezierTakesThreeMorePoints) {
  // c = 4 with flags begin, end, close and curve: 8 + 4 x 4 + 12 bytes.
  const Bytes records = record(0x1B, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {0, 0}}, 4)
                            .add(record(0x01, {{5, 5}, {6, 6}}));
  const SubPaths p = readSubPaths(records.span(), 2, gdi::Point{});
  using K = PathStep::Kind;
  ASSERT_EQ(p.steps.size(), 6u);
  EXPECT_EQ(p.steps[0].kind, K::Move);
  EXPECT_EQ(p.steps[1].kind, K::Bezier);
  EXPECT_EQ(p.steps[2].kind, K::Bezier);
  EXPECT_EQ(p.steps[2].points[2], (gdi::Point{0, 0}));
  EXPECT_EQ(p.steps[3].kind, K::Close);
  EXPECT_EQ(p.steps[4].kind, K::Move);
  EXPECT_EQ(p.steps[4].points[0], (gdi::Point{5, 5}));
  EXPECT_EQ(p.bytesRead, 36u + 16u);
}

TEST(PathRecords, RecordCases) {
  using K = PathStep::Kind;
  struct Case {
    const char* name;
    Bytes records;
    uint32_t count;
    std::vector<K> kinds;
    size_t bytes;
  };
  const Case cases[] = {
      // The first record begins a figure even without flag 0x01; a later
      // record without it goes on from the current point, and closing it
      // draws back to its own first point.
      {"continued",
       record(0, {{0, 0}, {4, 0}}).add(record(0x0A, {{4, 4}, {0, 4}})),
       2,
       {K::Move, K::Line, K::Line, K::Line, K::Line, K::Close},
       32},
      {"curves from the current point",
       record(0x01, {{0, 0}}).add(record(0x10, {{1, 1}, {2, 2}, {3, 3}})),
       2,
       {K::Move, K::Bezier},
       32},
      // A record cut by the end of the order is left out whole.
      {"cut",
       record(0x01, {{0, 0}, {1, 1}}).add(record(0x01, {{2, 2}}, 5)),
       2,
       {K::Move, K::Line},
       16},
      {"more records announced than sent",
       record(0x01, {{0, 0}, {1, 1}}),
       60000,
       {K::Move, K::Line},
       16},
      {"empty record",
       record(0x0B, {}).add(record(0, {{1, 1}, {2, 2}})),
       2,
       {K::Close, K::Line, K::Line},
       24},
  };
  for (const Case& c : cases) {
    const SubPaths p = readSubPaths(c.records.span(), c.count, gdi::Point{});
    std::vector<K> kinds;
    for (const PathStep& s : p.steps)
      kinds.push_back(s.kind);
    EXPECT_EQ(kinds, c.kinds) << c.name;
    EXPECT_EQ(p.bytesRead, c.bytes) << c.name;
  }
}

Bytes fillPath(uint8_t brushSlot, const Bytes& records, uint16_t count,
               const Bytes& clip = noClip()) {
  Bytes b = Bytes{185}.u16(0).u8(brushSlot).u8(0).u8(13).u8(0).u16(count).add(clip).add(records);
  return b.patchLength16(1);
}

TEST(Paths, FillStrokeAndBackgroundFill) {
  Screen f(16, 16);
  f.session.screen.resizeWindow(Size{16, 16});
  // A filled square (2..6) from a closed record of lines.
  const Bytes square = record(0x0B, {{2, 2}, {6, 2}, {6, 6}, {2, 6}});
  f.run(brush(1, 0, 0x0000FF, 0).add(fillPath(1, square, 1)));
  EXPECT_EQ(f.row(2), "..rrrr..........");
  EXPECT_EQ(f.row(5), "..rrrr..........");
  EXPECT_EQ(f.row(6), "................");
  // A geometric pen three pixels wide along y = 10.
  Bytes penOrder = Bytes{186}.u16(0).u8(2).u32(0x10000).u32(3).i16(0).u32(0xFF0000).i16(0).u16(0);
  penOrder.patchLength16(1);
  Bytes stroke = Bytes{184}.u16(0).u8(2).u8(13).u8(0).u16(1).add(noClip()).add(
      record(0x01, {{8, 10}, {14, 10}}));
  stroke.patchLength16(1);
  f.run(penOrder.add(stroke));
  EXPECT_EQ(f.at(10, 9), kBlue);
  EXPECT_EQ(f.at(10, 10), kBlue);
  EXPECT_EQ(f.at(10, 11), kBlue);
  EXPECT_EQ(f.at(10, 12), kWhite);
  // 194: a horizontal hatch whose gaps take the order's background colour.
  Bytes hatched = Bytes{194}
                      .u16(0)
                      .u8(3)
                      .u8(0)
                      .u8(13)
                      .u8(0)
                      .u16(1)
                      .add(noClip())
                      .u32(0x00FFFF00)
                      .add(record(0x0B, {{0, 11}, {8, 11}, {8, 15}, {0, 15}}));
  hatched.patchLength16(1);
  f.run(attributes(2, 13, 0xFFFFFF, 0).add(brush(3, 2, 0x0000FF, 0)).add(hatched));
  EXPECT_EQ(f.at(3, 11), kRed);  // the hatch line on row 3 of the pattern
  EXPECT_EQ(f.at(3, 12), kCyan);
  // Both surfaces show the same.
  const gdi::Surface& w = f.session.screen.windowDc->surface();
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x)
      ASSERT_EQ(w.colorAt(x, y), f.at(x, y)) << x << "," << y;
  }
}

}  // namespace
}  // namespace zel::remoteview
