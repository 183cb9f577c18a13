#include <gtest/gtest.h>

#include "platform/system/tick_count.h"
#include "remoteview/surface/view_geometry.h"
#include "remoteview/tests/view_fixture.h"

namespace zel::remoteview {
namespace {

using testing::Bytes;
using testing::ViewFixture;

TEST(ViewGeometry, SmallRemoteScreenIsCentred) {
  EXPECT_EQ(centredOrigin(Size{800, 600}, Size{640, 480}), (gdi::Point{-80, -60}));
  EXPECT_EQ(centredOrigin(Size{800, 600}, Size{1280, 1024}), (gdi::Point{0, 0}));
  EXPECT_EQ(scrollEdges(gdi::Point{-80, -60}, Size{800, 600}, Size{640, 480}), ScrollEdges{});
}

TEST(ViewGeometry, ClientRectangle) {
  const Size window{808, 608}, local{1920, 1080};
  EXPECT_EQ(clientRect(window, false, false, {}, local), (gdi::Rect{4, 4, 804, 604}));
  // A smaller remote screen is centred at its own size; a larger one gets
  // the window inset by the band.
  EXPECT_EQ(clientRect(window, true, false, Size{640, 480}, local), (gdi::Rect{84, 64, 724, 544}));
  EXPECT_EQ(clientRect(window, true, false, Size{1280, 1024}, local), (gdi::Rect{4, 4, 804, 604}));
  EXPECT_EQ(clientRect(window, true, false, Size{1280, 400}, local), (gdi::Rect{4, 104, 804, 504}));
  EXPECT_EQ(clientRect(window, true, true, local, local), (gdi::Rect{0, 0, 808, 608}));
}

TEST(ViewGeometry, DragToTheFarRight) {
  const Size client{800, 600}, remote{1280, 1024};
  // Dragging the picture left by 200 pixels moves the origin by 600, kept
  // within the remote screen.
  const gdi::Point origin = dragOrigin({0, 0}, {500, 300}, {300, 300}, client, remote);
  EXPECT_EQ(origin, (gdi::Point{480, 0}));
  const ScrollEdges edges = scrollEdges(origin, client, remote);
  EXPECT_TRUE(edges.left);
  EXPECT_FALSE(edges.right);
  EXPECT_TRUE(edges.bottom);
  // Small moves near the start snap back to 0.
  EXPECT_EQ(dragOrigin({0, 0}, {500, 300}, {499, 299}, client, remote), (gdi::Point{0, 0}));
  // A direction where the remote screen fits is left alone.
  EXPECT_EQ(dragOrigin({-10, 0}, {500, 300}, {300, 300}, Size{800, 600}, Size{640, 1024}),
            (gdi::Point{-10, 0}));
}

TEST(ViewGeometry, AutoscrollZones) {
  const Size client{800, 600}, remote{1280, 1024};
  // Near the right edge: scrolls right by the depth inside the zone.
  AutoscrollStep step = autoscrollStep({798, 300}, {0, 0}, client, remote);
  EXPECT_TRUE(step.inZone);
  EXPECT_EQ(step.cursor, ScrollCursor::Right);
  EXPECT_GT(step.origin.x, 0);
  // Near the left edge with nothing beyond it: no zone.
  EXPECT_FALSE(autoscrollStep({2, 300}, {0, 0}, client, remote).inZone);
  // In the middle: nothing.
  EXPECT_FALSE(autoscrollStep({400, 300}, {100, 100}, client, remote).inZone);
  // Kept within range.
  step = autoscrollStep({802, 300}, {478, 0}, client, remote);
  EXPECT_EQ(step.origin.x, 480);
}

TEST(ScreenOrders, ScreenSizeMakesTheOffscreenBitmap) {
  ViewFixture f;
  f.start();
  EXPECT_EQ(f.session.screen.offscreen(), nullptr);
  f.run(Bytes{130}.i16(40).i16(30).u8(0));
  ASSERT_NE(f.session.screen.offscreen(), nullptr);
  EXPECT_EQ(f.session.screen.offscreen()->colorAt(39, 29), gdi::rgb(255, 255, 255));
  EXPECT_TRUE(f.host.postedMessage(WindowMessage::HostCommand));
  EXPECT_FALSE(f.host.postedMessage(WindowMessage::SuperMaximize));
}

TEST(ScreenOrders, SuperMaximizeForALargeRemoteScreen) {
  ViewFixture f;
  f.session.settings.superMaximizedSetting = true;
  f.session.screen.localScreen = Size{64, 48};
  f.start();
  f.run(Bytes{130}.i16(64).i16(48).u8(0));
  EXPECT_TRUE(f.host.postedMessage(WindowMessage::SuperMaximize));
}

TEST(ScreenOrders, OversizedScreenDisablesOffscreenDrawing) {
  ViewFixture f;
  f.start();
  f.run(Bytes{130}.i16(30000).i16(30000).u8(0));
  EXPECT_EQ(f.session.screen.offscreen(), nullptr);
  EXPECT_FALSE(f.session.screen.offscreenEnabled);
  EXPECT_TRUE(f.traced("Unable to create offscreen bitmap."));
}

TEST(ScreenOrders, SaveAndRestoreBits) {
  ViewFixture f;
  f.startWithScreen(20, 10);
  gdi::Surface& screen = *f.session.screen.offscreen();
  screen.setRawAt(3, 2, screen.rawOfColor(gdi::rgb(255, 0, 0)));
  f.run(Bytes{116}.i16(2).i16(1).i16(5).i16(3));  // inclusive: 4 x 3
  ASSERT_NE(f.session.screen.saved.bitmap, nullptr);
  EXPECT_EQ(f.session.screen.saved.bitmap->width(), 4);
  EXPECT_EQ(f.session.screen.saved.bitmap->height(), 3);
  screen.fill(screen.rawOfColor(gdi::rgb(0, 0, 0)));
  f.run(Bytes{117}.fill(8, 0));
  EXPECT_EQ(screen.colorAt(3, 2), gdi::rgb(255, 0, 0));
  EXPECT_EQ(screen.colorAt(2, 1), gdi::rgb(255, 255, 255));
  EXPECT_EQ(screen.colorAt(6, 1), gdi::rgb(0, 0, 0));
  EXPECT_EQ(f.session.screen.saved.bitmap, nullptr);
  // A restore without a save changes nothing.
  screen.fill(screen.rawOfColor(gdi::rgb(0, 0, 0)));
  f.run(Bytes{117}.fill(8, 0));
  EXPECT_EQ(screen.colorAt(3, 2), gdi::rgb(0, 0, 0));
}

TEST(ScreenOrders, RestoreDrawsOnTheWindowToo) {
  ViewFixture f;
  f.startWithScreen(20, 10);
  f.session.screen.resizeWindow(Size{10, 10});
  f.session.screen.origin = gdi::Point{5, 0};
  gdi::Surface& screen = *f.session.screen.offscreen();
  screen.setRawAt(6, 1, screen.rawOfColor(gdi::rgb(0, 0, 255)));
  f.run(Bytes{116}.i16(6).i16(1).i16(6).i16(1).add(Bytes{117}.fill(8, 0)));
  EXPECT_EQ(f.session.screen.windowDc->surface().colorAt(1, 1), gdi::rgb(0, 0, 255));
  ASSERT_FALSE(f.host.drawn.empty());
  EXPECT_EQ(f.host.drawn.back(), (gdi::Rect{1, 1, 2, 2}));
}

TEST(CursorOrders, MonochromeCursorAndSelection) {
  ViewFixture f;
  f.start();
  // 8 x 2: AND rows F0 0F, XOR rows AA 55.
  f.run(Bytes{114, 3}.u16(1).u16(0).u16(8).u16(2).u16(1).u16(0).add(Bytes{0xF0, 0x0F, 0xAA, 0x55}));
  ASSERT_FALSE(f.host.cursors.empty());
  const auto shape = f.host.cursors.back();
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->width, 8);
  EXPECT_EQ(shape->hotX, 1);
  EXPECT_EQ(shape->andMask[0], 1);
  EXPECT_EQ(shape->andMask[4], 0);
  EXPECT_EQ(shape->xorMask[0], 1);
  EXPECT_EQ(shape->xorMask[1], 0);
  f.run(Bytes{115, 25});
  EXPECT_EQ(f.host.cursors.back(), nullptr);  // the standard arrow
  f.run(Bytes{115, 3});
  EXPECT_EQ(f.host.cursors.back(), shape);
  f.run(Bytes{115, 4});
  EXPECT_EQ(f.host.cursors.back(), nullptr);  // an empty slot
}

TEST(CursorOrders, BrokenCursorFallsBackToTheArrow) {
  ViewFixture f;
  f.start();
  f.run(Bytes{114, 2}.u16(0).u16(0).u16(64).u16(2).u16(1).u16(0).fill(4, 0));
  EXPECT_EQ(f.host.cursors.back(), nullptr);
  EXPECT_TRUE(f.traced("Unable to create Cursor."));
}

TEST(CursorOrders, ColourCursorFromDibSlots) {
  ViewFixture f;
  f.start();
  // Colour: 2 x 2 at 32 bits; mask: 2 x 2 at 1 bit, top row transparent.
  f.run(Bytes{124}
            .u16(1)
            .u16(2)
            .i16(-2)
            .u16(0)
            .u8(32)
            .u8(0)
            .u32(16)
            .u16(0)
            .add(Bytes{166}
                     .u16(1)
                     .u16(0)
                     .i16(0)
                     .u16(8)
                     .u16(2)
                     .u32(0x00FF0000)
                     .u32(0x0000FF00)
                     .u32(0x000000FF)
                     .u32(0x00FFFFFF))
            .add(Bytes{124}.u16(2).u16(2).i16(-2).u16(0).u8(1).u8(0).u32(8).u16(2))
            .add(Bytes{128}.u16(2).u16(2))
            .add(Bytes{166}.u16(2).u16(0).i16(0).u16(4).u16(2).u32(0xC0).u32(0))
            .add(Bytes{174, 5}.u32(1).u32(1).u8(0x82).u8(0x81)));
  const auto shape = f.host.cursors.back();
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->kind, CursorShape::Kind::Colour);
  EXPECT_EQ(shape->colour[0], 0xFF0000u);
  EXPECT_EQ(shape->andMask[0], 1);
  EXPECT_EQ(shape->andMask[2], 0);
}

TEST(PointerFollowing, OnlyWhenTheOperatorIsIdle) {
  ViewFixture f;
  f.startWithScreen(100, 100);
  ScreenState& screen = f.session.screen;
  screen.resizeWindow(Size{50, 50});
  screen.origin = gdi::Point{10, 10};
  screen.windowScreenPos = gdi::Point{1000, 500};
  screen.focus = true;
  screen.pointerOverClient = true;
  screen.lastLocalInputTick = system::tickCount();
  f.run(Bytes{113}.u16(20).u16(30));
  EXPECT_TRUE(f.host.pointerMoves.empty());  // local input within 2 seconds
  screen.lastLocalInputTick = system::tickCount() - 3000;
  f.run(Bytes{113}.u16(21).u16(30));
  ASSERT_EQ(f.host.pointerMoves.size(), 1u);
  EXPECT_EQ(f.host.pointerMoves[0], (gdi::Point{1011, 520}));
  f.run(Bytes{113}.u16(21).u16(30));  // the same position again
  f.run(Bytes{113}.u16(80).u16(30));  // outside the visible part
  EXPECT_EQ(f.host.pointerMoves.size(), 1u);
}

}  // namespace
}  // namespace zel::remoteview
