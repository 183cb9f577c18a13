// Rendering checks: scripted order streams replayed into a session, the
// offscreen bitmap compared pixel for pixel with reference pictures.
#include <gtest/gtest.h>

#include "gdi/tests/reference_image.h"
#include "remoteview/tests/reference_pictures.h"
#include "remoteview/tests/view_fixture.h"

namespace zel::remoteview {
namespace {

using testing::Bytes;
using testing::ViewFixture;

gdi::testing::Picture reference(const std::string& name) {
  return testing::referencePicture(name);
}

Bytes clipNone() {
  return Bytes{}.i16(-1).i16(0).i16(-1).i16(0);
}

// A small desktop: a 4-bit icon with the default sixteen colours, an 8-bit
// picture coloured through the agent's palette and stretched three times,
// a menu area saved, painted over and restored, and a run-length section
// drawn where it completes.
std::vector<Bytes> deskScript() {
  std::vector<Bytes> messages;
  messages.push_back(Bytes{130}.i16(24).i16(16).u8(0));
  // Icon: 4 x 4, 4 bits, top-down; rows 9C9C, CACA, 0F0F, FFFF.
  messages.push_back(
      Bytes{124}
          .u16(0)
          .u16(4)
          .i16(-4)
          .u16(0)
          .u8(4)
          .u8(0)
          .u32(16)
          .u16(16)
          .add(Bytes{128}.u16(0).u16(16))
          .add(Bytes{166}.u16(0).u16(0).i16(0).u16(4).u16(4).add(
              Bytes{0x9C, 0x9C, 0, 0, 0xCA, 0xCA, 0, 0, 0x0F, 0x0F, 0, 0, 0xFF, 0xFF, 0, 0}))
          .add(Bytes{129}.u16(0).u16(0).u16(0).i16(1).i16(1).u16(4).add(clipNone()).u32(0).u32(0)));
  // Picture: 2 x 2, 8 bits, colours by palette index after a palette order.
  messages.push_back(
      Bytes{121}
          .u8(10)
          .u16(2)
          .add(Bytes{0x20, 0xA0, 0xF0, 0x80, 0x40, 0x10})
          .add(Bytes{124}.u16(1).u16(2).i16(-2).u16(0).u8(8).u8(0).u32(8).u16(4))
          .add(Bytes{126}.u16(1).u16(4).u16(10).u16(11).u16(3).u16(0))
          .add(Bytes{166}.u16(1).u16(0).i16(0).u16(4).u16(2).add(Bytes{0, 1, 0, 0, 2, 3, 0, 0}))
          .add(Bytes{139, 255}
                   .u16(1)
                   .i16(8)
                   .i16(1)
                   .i16(6)
                   .i16(6)
                   .i16(0)
                   .i16(0)
                   .i16(2)
                   .i16(2)
                   .u32(0xCC0020)
                   .add(clipNone())
                   .u32(0)
                   .u32(0)));
  // Menu: save the icon's area, paint the picture over it, restore.
  messages.push_back(
      Bytes{116}
          .i16(1)
          .i16(1)
          .i16(4)
          .i16(4)
          .add(Bytes{129}.u16(1).u16(0).u16(0).i16(1).i16(1).u16(2).add(clipNone()).u32(0).u32(0))
          .add(Bytes{117}.fill(8, 0)));
  // Run-length section 4 x 2: a row of index 1 (blue) and a row of index 2
  // (cyan) with one pixel skipped by a delta.
  const Bytes rle{4, 1, 0, 0, 0, 2, 1, 0, 3, 2, 0, 1};
  Bytes section = Bytes{183}
                      .u16(0)
                      .u8(0)
                      .u16(2)
                      .u16(4)
                      .i16(2)
                      .u16(0)
                      .u8(8)
                      .u8(1)
                      .u32(uint32_t(rle.size()))
                      .u16(3);
  section.u32(0).u32(0x000000FF).u32(0x0000FFFF).patchLength16(1);
  Bytes bits = Bytes{187}.u16(0).u32(0).u8(2).u8(1).i32(16).i32(12).add(rle);
  bits.patchLength16(1);
  messages.push_back(section.add(bits));
  return messages;
}

void play(ViewFixture& f, const std::vector<Bytes>& script) {
  f.start();
  for (const Bytes& m : script)
    f.run(m);
}

TEST(Rendering, DeskOnATrueColourDisplay) {
  ViewFixture f;
  play(f, deskScript());
  ASSERT_NE(f.session.screen.offscreen(), nullptr);
  EXPECT_TRUE(gdi::testing::matchesPicture(*f.session.screen.offscreen(), reference("desk"),
                                           "view_desk_true_colour"));
  EXPECT_EQ(f.session.stream.invalidOrders, 0);
}

TEST(Rendering, DeskOnAPaletteDisplay) {
  ViewFixture f(gdi::Display::paletteDevice());
  play(f, deskScript());
  ASSERT_NE(f.session.screen.offscreen(), nullptr);
  EXPECT_EQ(f.session.screen.offscreen()->bitsPerPixel(), 8);
  EXPECT_TRUE(gdi::testing::matchesPicture(*f.session.screen.offscreen(), reference("desk"),
                                           "view_desk_palette"));
}

TEST(Rendering, WindowShowsTheSamePicture) {
  ViewFixture f;
  f.session.screen.resizeWindow(Size{24, 16});
  play(f, deskScript());
  EXPECT_TRUE(gdi::testing::matchesPicture(f.session.screen.windowDc->surface(), reference("desk"),
                                           "view_desk_window"));
}

}  // namespace
}  // namespace zel::remoteview
