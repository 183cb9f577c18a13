// Rendering of the drawing and text orders: a scripted stream replayed into
// a session, its offscreen bitmap and window compared pixel for pixel with a
// reference picture, on a true-colour and on a palette display.
#include <gtest/gtest.h>

#include "gdi/rop3.h"
#include "gdi/tests/reference_image.h"
#include "remoteview/tests/drawing_orders.h"
#include "remoteview/tests/reference_pictures.h"
#include "remoteview/tests/view_fixture.h"

namespace zel::remoteview {
namespace {

using namespace testing;

gdi::testing::Picture reference(const std::string& name) {
  return testing::referencePicture(name);
}

Bytes subPath(uint32_t flags, std::initializer_list<std::pair<int, int>> points) {
  Bytes b = Bytes{}.u32(flags).u32(uint32_t(points.size()));
  for (auto [x, y] : points)
    b.i16(x).i16(y);
  return b;
}

// A 32 x 24 screen: a hatched band with a pattern origin, a filled triangle
// with an outline, a dotted polyline, spans inverted through a line brush, a
// path with a curve, glyph text in a monochrome and in a coverage font, and
// a masked copy.
std::vector<Bytes> drawingScript() {
  std::vector<Bytes> m;
  m.push_back(Bytes{130}.i16(32).i16(24).u8(0));
  // Hatched band: blue cross hatch, origin (2, 1), on rows 0..5.
  m.push_back(brushAt(0, 2, 0xFF0000, 4, 0x12).add(patBlt(0, 0, 32, 6, 0)));
  // Triangle: green fill, red outline.
  m.push_back(pen(0, 0x0000FF)
                  .add(attributes(2, 13, 0xFFFFFF, 0))
                  .add(brush(1, 0, 0x00FF00, 0))
                  .add(polygon(147, 1, {{2, 8}, {12, 8}, {2, 18}})));
  // Dotted black polyline along row 20.
  m.push_back(pen(2, 0).add(polyline({{0, 20}, {31, 20}})));
  // Spans inverted with a white line brush (mix mode 7) over the band.
  m.push_back(brush(2, 0, 0xFFFFFF, 0)
                  .add(attributes(2, 7, 0xFFFFFF, 0))
                  .add(lineBrush(2))
                  .add(spans(2, 5, {{20, 24}, {21, 25}, {22, 26}})));
  // A path: a square with a curved top, filled blue.
  Bytes path = Bytes{185}
                   .u16(0)
                   .u8(3)
                   .u8(0)
                   .u8(13)
                   .u8(0)
                   .u16(3)
                   .add(noClip())
                   .add(subPath(0x01, {{16, 18}, {16, 12}}))
                   .add(subPath(0x10, {{18, 8}, {22, 8}, {24, 12}}))
                   .add(subPath(0x0A, {{24, 18}}));
  path.patchLength16(1);
  m.push_back(brush(3, 0, 0xFF0000, 0).add(path));
  // Monochrome glyph text: two 3 x 5 glyphs (an L and a T), red, transparent.
  Bytes l, t;
  for (uint16_t row : {0x8000, 0x8000, 0x8000, 0x8000, 0xE000})
    l.u16(uint16_t((row >> 8) | (row << 8)));
  for (uint16_t row : {0xE000, 0x4000, 0x4000, 0x4000, 0x4000})
    t.u16(uint16_t((row >> 8) | (row << 8)));
  m.push_back(
      glyphFont(0, 4, 5, 8)
          .add(glyph(0, 1, 3, 4, l))
          .add(glyph(0, 2, 3, 4, t))
          .add(glyphText(0, 26, 8, clipRect(24, 6, 32, 16), {1, 2, 1}, 0, 1, 0xFFFFFF, 0x0000FF)));
  // Coverage glyph text: a 2 x 2 glyph of full coverage, green.
  m.push_back(glyphFont(1, 2, 2, 4, 0, true)
                  .add(glyph(1, 0, 2, 3, Bytes{0xFF, 0xFF}))
                  .add(glyphText(1, 26, 14, clipRect(24, 6, 32, 16), {0, 0}, 0, 1, 0, 0x00FF00)));
  // Masked copy: a 4 x 2 red picture through the mask 1001 / 0110 at (26, 18).
  Bytes mask = Bytes{124}.u16(2).u16(4).i16(-2).u16(0).u8(1).u8(0).u32(8).u16(2).add(
      Bytes{166}.u16(2).u16(0).i16(0).u16(4).u16(2).add(Bytes{0x90, 0, 0, 0, 0x60, 0, 0, 0}));
  Bytes source = Bytes{124}.u16(1).u16(4).i16(-2).u16(0).u8(32).u8(0).u32(32).u16(0).add(
      Bytes{166}.u16(1).u16(0).i16(0).u16(16).u16(2).fill(0, 0));
  for (int k = 0; k < 8; ++k)
    source.u32(0xFF0000);
  m.push_back(source.add(mask).add(maskedCopy(26, 18, 4, 2, 0xAACC)));
  return m;
}

void play(ViewFixture& f, const std::vector<Bytes>& script) {
  f.start();
  for (const Bytes& m : script)
    f.run(m);
}

TEST(DrawingRendering, TrueColourOffscreenAndWindow) {
  ViewFixture f;
  f.session.screen.resizeWindow(Size{32, 24});
  play(f, drawingScript());
  ASSERT_NE(f.session.screen.offscreen(), nullptr);
  EXPECT_TRUE(gdi::testing::matchesPicture(*f.session.screen.offscreen(), reference("drawing"),
                                           "view_drawing_true_colour"));
  EXPECT_TRUE(gdi::testing::matchesPicture(f.session.screen.windowDc->surface(),
                                           reference("drawing"), "view_drawing_window"));
  EXPECT_EQ(f.session.stream.invalidOrders, 0);
}

TEST(DrawingRendering, PaletteDisplay) {
  ViewFixture f(gdi::Display::paletteDevice());
  play(f, drawingScript());
  ASSERT_NE(f.session.screen.offscreen(), nullptr);
  EXPECT_TRUE(gdi::testing::matchesPicture(*f.session.screen.offscreen(),
                                           reference("drawing_palette"), "view_drawing_palette"));
}

}  // namespace
}  // namespace zel::remoteview
