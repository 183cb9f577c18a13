#include <gtest/gtest.h>

#include "remoteview/caches/ddb_slots.h"
#include "remoteview/tests/view_fixture.h"

namespace zel::remoteview {
namespace {

using testing::Bytes;
using testing::ViewFixture;

TEST(ColourCube, SixLevels) {
  std::array<gdi::RgbQuad, 256> table{};
  ASSERT_TRUE(writeColourCube(6, table));
  EXPECT_EQ(table[0], (gdi::RgbQuad{0, 0, 0, 0}));
  EXPECT_EQ(table[215], (gdi::RgbQuad{255, 255, 255, 0}));
  EXPECT_EQ(table[1], (gdi::RgbQuad{0, 0, 51, 0}));  // red 51
  EXPECT_EQ(table[216], (gdi::RgbQuad{}));
  EXPECT_FALSE(writeColourCube(7, table));
  EXPECT_FALSE(writeColourCube(1, table));
}

TEST(ColourTranslation, PaletteIndexesWithoutAPalette) {
  ViewFixture f;
  f.start();
  ColourState& c = f.session.colour;
  c.palette[12] = gdi::PaletteEntry{10, 20, 30, 0};
  EXPECT_EQ(c.translate(0x01000003), gdi::rgb(128, 128, 0));
  EXPECT_EQ(c.translate(0x0100000C), 0x02000000u | gdi::rgb(10, 20, 30));
  EXPECT_EQ(c.translate(gdi::rgb(1, 2, 3)), gdi::rgb(1, 2, 3));
}

TEST(ColourTranslation, PaletteDeviceKeepsValues) {
  ViewFixture f(gdi::Display::paletteDevice());
  f.start();
  ASSERT_TRUE(f.session.colour.hasPalette());
  EXPECT_EQ(f.session.colour.translate(0x0100000C), 0x0100000Cu);
  // The sixteen colours come from the system palette, index 7 the darker grey.
  EXPECT_EQ(f.session.colour.sixteen[7], (gdi::RgbQuad{128, 128, 128, 0}));
  EXPECT_EQ(f.session.colour.sixteen[8], (gdi::RgbQuad{192, 192, 192, 0}));
}

TEST(ColourTranslation, NearestStaticOnEightBitDisplays) {
  ViewFixture f(gdi::Display::paletteDevice());
  f.start();
  EXPECT_EQ(f.session.colour.nearestStatic(gdi::rgb(250, 10, 10)), gdi::rgb(255, 0, 0));
  ViewFixture t;
  t.start();
  EXPECT_EQ(t.session.colour.nearestStatic(gdi::rgb(250, 10, 10)), gdi::rgb(250, 10, 10));
}

TEST(PaletteOrders, RgbTripletsAndEntries) {
  ViewFixture f;
  f.start();
  f.run(Bytes{121}.u8(20).u16(2).add(Bytes{1, 2, 3, 4, 5, 6}));
  ColourState& c = f.session.colour;
  EXPECT_EQ(c.palette[20], (gdi::PaletteEntry{3, 2, 1, gdi::kPaletteNoCollapse}));
  EXPECT_EQ(c.palette[21], (gdi::PaletteEntry{6, 5, 4, gdi::kPaletteNoCollapse}));
  EXPECT_TRUE(c.paletteReceived);
  f.run(Bytes{153}.u8(255).u16(3).add(Bytes{7, 8, 9, 1, 10, 11, 12, 1, 13, 14, 15, 1}));
  EXPECT_EQ(c.palette[255], (gdi::PaletteEntry{7, 8, 9, 1}));  // entries past 255 are dropped
}

TEST(PaletteOrders, SixteenColours) {
  ViewFixture f;
  f.start();
  Bytes order{149};
  for (int i = 0; i < 16; ++i)
    order.u8(i).u8(0).u8(255);
  f.run(order);
  EXPECT_EQ(f.session.colour.sixteen[3], (gdi::RgbQuad{3, 0, 255, 0}));
}

TEST(TranslationTables, IgnoredOnASixteenColourDisplay) {
  ViewFixture f;
  f.start();
  f.session.colour.display.colourCount = 16;
  f.run(Bytes{143}.u8(2).fill(256, 7).add(Bytes{145}));
  EXPECT_EQ(f.session.colour.translation[2], nullptr);
  EXPECT_EQ(f.session.colour.currentTranslation, -1);
}

TEST(TranslationTables, SelectAndNone) {
  ViewFixture f;
  f.start();
  f.run(Bytes{143}.u8(2).fill(256, 7));
  EXPECT_EQ(f.session.colour.currentTranslation, 2);
  f.run(Bytes{144, 5});
  EXPECT_EQ(f.session.colour.currentTranslation, 2);
  EXPECT_TRUE(f.traced("trans palette that doesn't exist 5"));
  f.run(Bytes{145}.add(Bytes{144, 2}));
  EXPECT_EQ(f.session.colour.currentTranslation, 2);
  f.run(Bytes{143}.u8(10).fill(256, 7));  // no table 10
  EXPECT_EQ(f.session.colour.currentTranslation, 2);
}

// An 8-bit DDB of 4 x 2 pixels, one order.
Bytes ddb8(uint16_t slot, uint8_t a, uint8_t b) {
  return Bytes{119}.u16(slot).u16(4).i16(-2).u16(2).u8(8).u8(0).u32(8).u16(0).fill(4, a).fill(4, b);
}

TEST(DdbSlots, CreateAndFree) {
  ViewFixture f;
  f.start();
  f.run(ddb8(5, 1, 9));  // palette entries 1 (dark red) and 9 (sky blue)
  const auto bitmap = ddbBitmap(f.session, 5);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->colorAt(0, 0), gdi::rgb(128, 0, 0));
  EXPECT_EQ(bitmap->colorAt(3, 1), gdi::rgb(166, 202, 240));
  f.run(Bytes{141}.u16(100));
  EXPECT_TRUE(f.traced("free DDB index 100"));
  EXPECT_NE(ddbBitmap(f.session, 5), nullptr);
  f.run(Bytes{141}.u16(5));
  EXPECT_EQ(ddbBitmap(f.session, 5), nullptr);
}

TEST(DdbSlots, RowsOverSeveralOrders) {
  ViewFixture f;
  f.start();
  // Four rows of 4 bytes, one per order: 119 with the first, three 120.
  f.run(Bytes{119}
            .u16(2)
            .u16(4)
            .i16(-4)
            .u16(1)
            .u8(8)
            .u8(0)
            .u32(16)
            .u16(0)
            .fill(4, 1)
            .add(Bytes{120}.fill(4, 2))
            .add(Bytes{120}.fill(4, 3))
            .add(Bytes{120}.fill(4, 4))
            .add(Bytes{120}));
  const auto bitmap = ddbBitmap(f.session, 2);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->colorAt(0, 0), gdi::rgb(128, 0, 0));
  EXPECT_EQ(bitmap->colorAt(0, 3), gdi::rgb(0, 0, 128));
  EXPECT_EQ(f.session.stream.invalidOrders, 0);
}

TEST(DdbSlots, ContinuationWithoutAStartIsHarmless) {
  ViewFixture f;
  f.start();
  f.run(Bytes{120}.add(Bytes{125}).add(Bytes{167}).add(Bytes{193}.u16(3)).add(ddb8(1, 2, 2)));
  EXPECT_NE(ddbBitmap(f.session, 1), nullptr);
}

TEST(DdbSlots, RebuiltWithoutTranslationAfterXlateNone) {
  ViewFixture f;
  f.start();
  Bytes table{143};
  table.u8(2);
  for (int i = 0; i < 256; ++i)
    table.u8(i == 1 ? 2 : i);  // 1 (dark red) shows as 2 (dark green)
  f.run(table.add(ddb8(7, 1, 1)));
  DdbSlot& slot = f.session.caches.ddb[7];
  EXPECT_EQ(slot.bitmap, nullptr);  // kept rows only, built at first use
  ASSERT_TRUE(prepareDdb(f.session, 7));
  EXPECT_EQ(slot.bitmap->colorAt(0, 0), gdi::rgb(0, 128, 0));
  EXPECT_FALSE(slot.keptBits.empty());
  f.run(Bytes{145});
  ASSERT_TRUE(prepareDdb(f.session, 7));
  EXPECT_EQ(slot.bitmap->colorAt(0, 0), gdi::rgb(128, 0, 0));
  EXPECT_TRUE(slot.keptBits.empty());
  EXPECT_EQ(slot.translationUsed, -1);
}

TEST(DdbSlots, PaletteDeviceReadsBackForANewTranslation) {
  ViewFixture f(gdi::Display::paletteDevice());
  f.start();
  f.run(ddb8(3, 1, 1));
  DdbSlot& slot = f.session.caches.ddb[3];
  ASSERT_NE(slot.bitmap, nullptr);
  Bytes table{143};
  table.u8(0);
  for (int i = 0; i < 256; ++i)
    table.u8(i == 1 ? 4 : i);
  f.run(table);
  ASSERT_TRUE(prepareDdb(f.session, 3));
  EXPECT_EQ(slot.bitmap->colorAt(0, 0), gdi::rgb(0, 0, 128));
}

TEST(DdbSlots, MonochromeAndScreenToSlot) {
  ViewFixture f;
  f.startWithScreen(16, 16);
  // 8 x 1 monochrome: bits 10101010.
  f.run(Bytes{119}.u16(4).u16(8).i16(1).u16(1).u8(1).u8(0).u32(4).u16(0).u8(0xAA).fill(3, 0));
  auto mono = ddbBitmap(f.session, 4);
  ASSERT_NE(mono, nullptr);
  EXPECT_TRUE(mono->isMonochrome());
  EXPECT_EQ(mono->colorAt(0, 0), gdi::rgb(255, 255, 255));
  EXPECT_EQ(mono->colorAt(1, 0), gdi::rgb(0, 0, 0));
  // 146 into DDB slot 6: 4 x 2 pixels of the (white) screen at x 2 of the slot.
  f.run(Bytes{146}.u16(6).u16(2).u16(0).u16(0).u16(4).u16(2));
  auto copy = ddbBitmap(f.session, 6);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->width(), 6);
  EXPECT_EQ(copy->colorAt(2, 0), gdi::rgb(255, 255, 255));
}

}  // namespace
}  // namespace zel::remoteview
