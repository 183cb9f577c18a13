// The character screen: orders 134, 135, 137 and 179 of a graphical agent,
// the cell decoder in both forms, the NEC conversions, and the pictures the
// screen paints (every attribute colour and the cursor), against reference
// pictures made from the colour table and the cell and cursor geometry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gdi/tests/reference_image.h"
#include "remoteview/tests/reference_pictures.h"
#include "remoteview/tests/view_fixture.h"
#include "remoteview/textmode/cell_data.h"
#include "remoteview/textmode/nec_cells.h"
#include "remoteview/textmode/text_screen.h"

namespace zel::remoteview::textmode {
namespace {

using remoteview::testing::Bytes;
using remoteview::testing::ViewFixture;

struct TextScreenFixture : ViewFixture {
  TextScreenFixture() {
    start();
    session.screen.resizeWindow(Size{128, 24});
  }
  TextScreen& text() { return session.textMode.screen; }
  gdi::Surface& window() { return session.screen.windowDc->surface(); }
  void screenSize(int32_t columns, int32_t rows) { run(Bytes{135}.i16(columns).i16(rows)); }
  void cells(uint16_t position, const Bytes& data) {
    run(Bytes{134}.u16(position).u16(uint16_t(data.span().size())).add(data));
  }
  std::string characters(size_t from, size_t n) {
    return std::string(text().characters.begin() + std::ptrdiff_t(from),
                       text().characters.begin() + std::ptrdiff_t(from + n));
  }
};

TEST(CellData, DecodesBothFormsAndStopsAtTheScreenEnd) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    CellForm form;
    uint32_t first, limit;
    std::vector<std::pair<uint32_t, uint16_t>> want;
  };
  const Case cases[] = {
      {"repeat", {0x83, 0x1E, 0x00}, CellForm::Bytes, 1, 10, {{1, 0x1E}, {2, 0x1E}, {3, 0x1E}}},
      {"literal",
       {0x02, 'A', 'B', 0x81, 'C', 0},
       CellForm::Bytes,
       0,
       10,
       {{0, 'A'}, {1, 'B'}, {2, 'C'}}},
      {"past the end", {0x85, 'x'}, CellForm::Bytes, 8, 10, {{8, 'x'}, {9, 'x'}}},
      {"cut group", {0x03, 'a'}, CellForm::Bytes, 0, 10, {{0, 'a'}}},
      {"words",
       {0x02, 0x80, 0x34, 0x12, 0x01, 0x00, 0x41, 0x00},
       CellForm::Words,
       0,
       10,
       {{0, 0x1234}, {1, 0x1234}, {2, 0x41}}},
      {"first beyond", {0x81, 'q'}, CellForm::Bytes, 12, 10, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<uint32_t, uint16_t>> got;
    decodeCells(c.data, c.form, c.first, c.limit,
                [&](uint32_t i, uint16_t v) { got.emplace_back(i, v); });
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(NecCells, AttributesAndCharacters) {
  // Colour from bits 5..7; bit 0 shows it, bit 2 reverses.
  EXPECT_EQ(necAttribute(0x01 | (1 << 5)), 9);
  EXPECT_EQ(necAttribute(0x05 | (2 << 5)), 12 << 4);
  EXPECT_EQ(necAttribute(0x04 | (7 << 5)), 15 * 17);
  EXPECT_EQ(necAttribute(0x00 | (7 << 5)), 0);
  NecCharacters chars;
  EXPECT_EQ(chars.next('A'), 'A');
  EXPECT_EQ(chars.next(0x85), ' ');
  EXPECT_EQ(chars.next(0), ' ');
  // JIS 0x3021 (first byte 0x30, second 0x21) is Shift_JIS 0x889F.
  EXPECT_EQ(chars.next(0x2110), 0x88);
  EXPECT_EQ(chars.next(0x2110), 0x9F);
  EXPECT_EQ(chars.next(0x4109), 0x41);  // first byte 0x29: the second byte alone
  EXPECT_EQ(chars.next(0x410A), 0xC1);  // 0x2A below 0x6000: second byte - 128
  EXPECT_EQ(chars.next(0x610A), ' ');
  EXPECT_EQ(chars.next(0x410B), ' ');
}

TEST(TextOrders, CellUpdatesWriteThePlanesAndDrawRuns) {
  TextScreenFixture f;
  f.screenSize(16, 2);
  ASSERT_TRUE(f.text().active);
  EXPECT_EQ(f.session.screen.remote, (Size{16 * f.text().cellWidth, 2 * f.text().cellHeight}));
  EXPECT_TRUE(f.session.screen.textModeScreen);
  EXPECT_TRUE(f.session.screen.mouseBlock);
  EXPECT_FALSE(f.session.screen.offscreenDc);
  EXPECT_EQ(f.text().cellBytes, 64u);
  // Position 3: attribute plane from cell 1; three cells of yellow on blue.
  f.session.screen.windowDrawn = gdi::Rect{};
  f.host.drawn.clear();
  f.cells(3, Bytes{0x83, 0x1E, 0x00});
  EXPECT_EQ(f.text().attributes[0], 7);
  EXPECT_EQ(f.text().attributes[1], 0x1E);
  EXPECT_EQ(f.text().attributes[3], 0x1E);
  EXPECT_EQ(f.text().attributes[4], 7);
  ASSERT_EQ(f.host.drawn.size(), 1u);
  const int32_t w = f.text().cellWidth, h = f.text().cellHeight;
  EXPECT_EQ(f.host.drawn[0], (gdi::Rect{w, 0, 4 * w, h}));
  EXPECT_EQ(f.window().colorAt(w, 0), gdi::rgb(0, 0, 128));
  // A character 0 is stored as a space.
  f.cells(0, Bytes{0x03, 'A', 0, 'B', 0});
  EXPECT_EQ(f.characters(0, 3), "A B");
}

TEST(TextOrders, BadInputIsRefusedAndTheSessionGoesOn) {
  TextScreenFixture f;
  // Before any 135: nothing is drawn or kept.
  f.cells(0, Bytes{0x81, 'x', 0});
  f.run(Bytes{137}.u16(0x0101));
  EXPECT_FALSE(f.text().active);
  EXPECT_EQ(f.text().cursorColumn, -1);
  // Absurd sizes.
  for (auto [c, r] : {std::pair{-1, 25}, {80, -3}, {1000, 25}, {255, 255}}) {
    f.screenSize(c, r);
    EXPECT_FALSE(f.text().active) << c << " x " << r;
  }
  EXPECT_TRUE(f.traced("Text screen size refused"));
  // 0 means 80 x 25.
  f.screenSize(0, 7);
  EXPECT_EQ(f.text().columns, 80);
  EXPECT_EQ(f.text().rows, 25);
  // Cells past the screen.
  f.cells(uint16_t(2000 * 2 + 1), Bytes{0x81, 0x4F, 0});
  EXPECT_TRUE(f.traced("Text cells past the screen"));
  // Data that runs past the end of the screen stops at its last cell.
  f.cells(uint16_t(1998 * 2), Bytes{0x85, 'z', 0});
  EXPECT_EQ(f.characters(1998, 2), "zz");
  EXPECT_EQ(f.text().characters[2000], ' ');
  // Cut orders are not run past their bytes.
  f.run(Bytes{134}.u16(0).u16(200).u8(0x82));
  f.run(Bytes{135}.u8(10));
  EXPECT_TRUE(f.text().active);
}

TEST(TextOrders, CursorMovesOnlyWhenItChanges) {
  TextScreenFixture f;
  f.screenSize(16, 2);
  f.run(Bytes{137}.u16(0x0002));
  EXPECT_EQ(f.text().cursorColumn, 2);
  EXPECT_EQ(f.text().cursorRow, 0);
  EXPECT_TRUE(f.text().cursorDrawn);
  f.host.drawn.clear();
  f.run(Bytes{137}.u16(0x0002));
  EXPECT_TRUE(f.host.drawn.empty());
  // Order 130 ends the screen; 179 sets the wide-font flag.
  f.run(Bytes{179}.u16(0));
  EXPECT_EQ(f.text().wideFont, 0);
  f.run(Bytes{130}.i16(64).i16(48));
  EXPECT_FALSE(f.text().active);
  EXPECT_FALSE(f.session.screen.textModeScreen);
  EXPECT_FALSE(f.session.screen.mouseBlock);
}

// Row 0: spaces in every background colour; row 1: full blocks in every
// text colour; the cursor under column 2 of row 0.
TEST(TextPictures, EveryAttributeColourAndTheCursor) {
  TextScreenFixture f;
  f.screenSize(16, 2);
  ASSERT_EQ(f.text().cellWidth, 8);
  ASSERT_EQ(f.text().cellHeight, 12);
  Bytes backgrounds{16};
  for (uint8_t k = 0; k < 16; ++k)
    backgrounds.u8(uint8_t(k << 4));
  f.cells(1, backgrounds.u8(0));
  Bytes blocks{0x90, 0xDB};
  f.cells(32, blocks.u8(0));
  Bytes texts{16};
  for (uint8_t k = 0; k < 16; ++k)
    texts.u8(uint8_t(k == 0 ? 0xF0 : k));
  f.cells(33, texts.u8(0));
  f.run(Bytes{137}.u16(0x0002));
  EXPECT_TRUE(gdi::testing::matchesPicture(
      f.window(), remoteview::testing::referencePicture("attributes"), "textmode_attributes"));
  // The blink takes the cursor away; a repaint shows the same screen.
  f.text().lastCursorTick -= 1000;
  blinkCursor(f.session);
  EXPECT_FALSE(f.text().cursorDrawn);
  EXPECT_TRUE(gdi::testing::matchesPicture(
      f.window(), remoteview::testing::referencePicture("attributes_no_cursor"),
      "textmode_attributes_no_cursor"));
  f.session.screen.resizeWindow(Size{128, 24});
  repaintText(f.session, gdi::Rect{0, 0, 128, 24});
  EXPECT_TRUE(gdi::testing::matchesPicture(
      f.window(), remoteview::testing::referencePicture("attributes_no_cursor"),
      "textmode_attributes_repainted"));
}

TEST(TextPictures, UnsupportedVideoModePage) {
  TextScreenFixture f;
  f.text().unsupportedMode = true;
  repaintText(f.session, gdi::Rect{0, 0, 128, 24});
  // White with black text in the middle.
  EXPECT_EQ(f.window().colorAt(0, 0), gdi::rgb(255, 255, 255));
  bool black = false;
  for (int32_t y = 0; y < 24; ++y) {
    for (int32_t x = 0; x < 128; ++x)
      black = black || f.window().colorAt(x, y) == 0;
  }
  EXPECT_TRUE(black);
}

}  // namespace
}  // namespace zel::remoteview::textmode
