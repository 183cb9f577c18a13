/*
 * Tests of the screen window at its normal scale: each test builds a fresh fixture (an 808 x 608
 * window with a session attached), feeds it hand-built orders through run, and then checks the
 * client area, the session's screen state, the grabbed pixels or the bytes queued upstream. Order
 * 130 with a width and a height gives the remote screen its size, so most tests start with it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBitmap>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <algorithm>

#include "remoteview/session/feed_transport.h"
#include "remoteview/session/session_loop.h"
#include "remoteview/session/view_session.h"
#include "remoteview/stream/dispatcher.h"
#include "remoteview/surface/view_geometry.h"
#include "remoteview/tests/order_builder.h"
#include "remoteview/tests/window_fixture.h"
#include "remoteview/window/screen_window.h"

namespace zel::remoteview {
namespace {

using testing::Bytes;

TEST(ScreenWindow, SmallRemoteScreenIsCentredInsideTheFrame) {
  WindowFixture f;
  f.run(Bytes{130}.i16(640).i16(480).u8(0));
  // The frame band is 4 pixels, leaving 800 x 600; centring 640 x 480 gives 4 + (800 - 640) / 2 =
  // 84 and 4 + (600 - 480) / 2 = 64.
  EXPECT_EQ(f.window.clientArea(), QRect(84, 64, 640, 480));
  EXPECT_EQ(f.session.screen.client, (Size{640, 480}));
  EXPECT_EQ(f.session.screen.origin, (gdi::Point{0, 0}));
}

TEST(ScreenWindow, PaintsTheOffscreenPictureAtTheOrigin) {
  WindowFixture f;
  f.run(Bytes{130}.i16(1280).i16(1024).u8(0));
  // A red dot at remote (500, 300).
  gdi::Surface& screen = *f.session.screen.offscreen();
  screen.setRawAt(500, 300, screen.rawOfColor(gdi::rgb(255, 0, 0)));
  // Setting the origin by hand moves the dot to client (500 - 480, 300 - 200) = (20, 100); its
  // right neighbour must show the picture's white.
  f.session.screen.origin = gdi::Point{480, 200};
  const QImage shot = f.window.grab().toImage();
  const QRect client = f.window.clientArea();
  // The scroll bars take their room from the window.
  const int bar = f.window.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // 1280 x 1024 is larger than 800 x 600 in both directions, so both bars appear.
  EXPECT_EQ(client, QRect(4, 4, 800 - bar, 600 - bar));
  EXPECT_EQ(pixel(shot, client.left() + 20, client.top() + 100), 0xFF0000u);
  EXPECT_EQ(pixel(shot, client.left() + 21, client.top() + 100), 0xFFFFFFu);
}

TEST(ScreenWindow, WithoutOffscreenBitmapPaintingAsksTheAgent) {
  WindowFixture f;
  // This is cleared before the screen order, so no offscreen device context is made and grabbing
  // has nothing local to paint from.
  f.session.screen.offscreenEnabled = false;
  f.run(Bytes{130}.i16(100).i16(80).u8(0));
  ASSERT_EQ(f.session.screen.offscreenDc, nullptr);
  f.window.grab();
  const auto bytes = f.session.upstream.snapshot();
  ASSERT_GE(f.session.upstream.length(), 9u);
  EXPECT_EQ(bytes[0], UP_REFRESH_RECT);
}

TEST(ScreenWindow, DragMovesTheOrigin) {
  WindowFixture f;
  f.run(Bytes{130}.i16(1280).i16(1024).u8(0));
  f.window.show();
  // The press and the move go straight to the window with sendEvent, so no real pointer is needed.
  f.window.startDrag();
  const QPointF start(400, 300), end(200, 300);
  QMouseEvent press(QEvent::MouseButtonPress, start, f.window.mapToGlobal(start), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&f.window, &press);
  QMouseEvent move(QEvent::MouseMove, end, f.window.mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&f.window, &move);
  // Three times the pointer's way, up to the right edge of the remote screen.
  const int right = 1280 - f.window.clientArea().width();
  // The pointer goes 200 pixels left, which moves the origin 600 to the right, but never past 1280
  // minus the client width.
  EXPECT_EQ(f.session.screen.origin, (gdi::Point{std::min(600, right), 0}));
  EXPECT_EQ(f.window.horizontalBar()->value(), f.session.screen.origin.x) << "the bar follows";
  QMouseEvent release(QEvent::MouseButtonRelease, end, f.window.mapToGlobal(end), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&f.window, &release);
  // Releasing the button ends the drag and restores the arrow.
  EXPECT_EQ(f.window.cursor().shape(), Qt::ArrowCursor);
}

TEST(ScreenWindow, ScrollBarsReachTheWholeOfALargerRemoteScreen) {
  struct Case {
    int width;
    int height;
    bool horizontal;
    bool vertical;
  };
  // The window is 808 by 608: 800 by 600 inside the frame band.
  const Case cases[] = {
      {640, 480, false, false},
      {1280, 1024, true, true},
      {1280, 400, true, false},
      {700, 1024, false, true},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, so no scroll state carries over.
    WindowFixture f;
    f.run(Bytes{130}.i16(int16_t(c.width)).i16(int16_t(c.height)).u8(0));
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
    QScrollBar* bars[] = {f.window.horizontalBar(), f.window.verticalBar()};
    EXPECT_EQ(bars[0]->isVisible(), c.horizontal) << name;
    EXPECT_EQ(bars[1]->isVisible(), c.vertical) << name;
    const QRect client = f.window.clientArea();
    EXPECT_FALSE(client.intersects(bars[0]->geometry()) && c.horizontal) << name;
    EXPECT_FALSE(client.intersects(bars[1]->geometry()) && c.vertical) << name;
    // Clicks on the bars' far ends page the picture until its last pixels
    // show, as the operator would.
    for (int axis = 0; axis < 2; ++axis) {
      QScrollBar* bar = bars[axis];
      if (!bar->isVisible()) continue;
      const int whole = axis == 0 ? c.width : c.height;
      const int shown = axis == 0 ? client.width() : client.height();
      EXPECT_EQ(bar->maximum(), whole - shown) << name;
      // A point 3 pixels before the far arrow, taking the arrow button to be as long as the bar is
      // thick, so each click pages towards the end.
      const QPoint nearEnd = axis == 0 ? QPoint(bar->width() - bar->height() - 3, bar->height() / 2)
                                       : QPoint(bar->width() / 2, bar->height() - bar->width() - 3);
      // At most 20 clicks, so a bar that never reaches its maximum fails the checks instead of
      // looping.
      for (int click = 0; click < 20 && bar->value() < bar->maximum(); ++click)
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, nearEnd);
      const gdi::Point origin = f.session.screen.origin;
      EXPECT_EQ(axis == 0 ? origin.x : origin.y, whole - shown) << name;
    }
    // With the origin at the far ends, no edge may still report room to scroll.
    const ScrollEdges edges =
        scrollEdges(f.session.screen.origin, f.session.screen.client, f.session.screen.remote);
    EXPECT_FALSE(edges.right) << name;
    EXPECT_FALSE(edges.bottom) << name;
  }
}

TEST(ScreenWindow, CursorOrdersBecomeRealCursors) {
  WindowFixture f;
  // The first two 16-bit fields give the hot spot (2, 3), which the window's bitmap cursor must
  // carry.
  f.run(Bytes{114, 1}.u16(2).u16(3).u16(8).u16(2).u16(1).u16(0).add(Bytes{0xF0, 0x0F, 0x00, 0x00}));
  EXPECT_EQ(f.window.cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(f.window.cursor().hotSpot(), QPoint(2, 3));
  f.run(Bytes{115, 25});
  EXPECT_EQ(f.window.cursor().shape(), Qt::ArrowCursor);
}

TEST(ScreenWindow, NoticeClosesWhenItsTimeRunsOut) {
  WindowFixture f;
  f.run(Bytes{130}.i16(640).i16(480).u8(0));
  f.window.refreshScreen();
  auto* notice = f.window.findChild<QLabel*>();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text(), "Refreshing Screen...");
  EXPECT_EQ(f.session.upstream.snapshot()[0], UP_REFRESH_RECT);
  // Moving the shown time 3000 back makes the notice overdue; the loop step then posts its close
  // and settle delivers it.
  f.session.screen.noticeShownAt = f.session.screen.noticeShownAt - 3000;
  sessionLoopStep(f.session);  // housekeeping posts the close
  settle();
  EXPECT_EQ(f.window.findChild<QLabel*>(), nullptr);
}

TEST(ScreenWindow, SuperMaximizeToggle) {
  WindowFixture f;
  std::vector<bool> events;
  f.window.onSuperMaximize = [&](bool on) { events.push_back(on); };
  // Three toggles give only two events, so the third call reports nothing.
  f.window.toggleSuperMaximize(0);
  f.window.toggleSuperMaximize(-1);
  f.window.toggleSuperMaximize(-1);
  EXPECT_EQ(events, (std::vector<bool>{true, false}));
}

TEST(ScreenWindow, HostCommands) {
  WindowFixture f;
  f.run(Bytes{130}.i16(1280).i16(1024).u8(0));
  // The remote size comes back packed as height << 16 | width.
  EXPECT_EQ(f.window.hostCommand(1, 0), (intptr_t(1024) << 16) | 1280);
  // The same packing sets the origin: 9 in the low half is x, 7 in the high half is y.
  f.window.hostCommand(2, (intptr_t(7) << 16) | 9);
  EXPECT_EQ(f.session.screen.origin, (gdi::Point{9, 7}));
  EXPECT_NE(f.window.hostCommand(5, 0), 0);
}

TEST(ScreenWindow, WithoutSessionShowsTheStatus) {
  // The comma expression makes sure the application exists before the window is built with no
  // session.
  ScreenWindow window((app(), nullptr));
  window.resize(300, 100);
  window.setStatus("The viewer is not connected to a client.", true);
  const QImage shot = window.grab().toImage();
  int blue = 0;
  for (int x = 0; x < shot.width(); ++x)
    blue += pixel(shot, x, 50) == (qRgb(33, 32, 255) & 0xFFFFFFu) ? 1 : 0;
  EXPECT_GT(blue, 0);
  // 300 x 100 less the 4-pixel band on each side.
  EXPECT_EQ(window.clientArea(), QRect(4, 4, 292, 92));
}

}  // namespace
}  // namespace zel::remoteview
