// The scaled picture of the screen window: fit to the window and fixed steps
// painted from the offscreen bitmap, sharp 1:1 on a high-DPI screen, pointer
// positions converted back to remote pixels, and windows of extreme sizes.
// The test runs once at a device pixel ratio of 1 and once at 2
// (QT_SCALE_FACTOR), so every picture is checked in device pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <cmath>
#include <vector>

#include "remoteview/input/mouse_forwarder.h"
#include "remoteview/surface/view_scale.h"
#include "remoteview/tests/window_fixture.h"

namespace zel::remoteview {
namespace {

using testing::Bytes;

// A remote screen of coloured blocks (a grid of `columns` x `rows`).
struct Blocks {
  int32_t width;
  int32_t height;
  int32_t columns;
  int32_t rows;

  int32_t blockAt(double x, double y) const {
    const int32_t cx = std::clamp(int32_t(std::floor(x * columns / width)), 0, columns - 1);
    const int32_t cy = std::clamp(int32_t(std::floor(y * rows / height)), 0, rows - 1);
    return cy * columns + cx;
  }
  static QRgb colour(int32_t block) {
    return qRgb((block * 67) % 256, (block * 151 + 40) % 256, (block * 29 + 200) % 256) & 0xFFFFFF;
  }
  void paint(gdi::Surface& s) const {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const QRgb c = colour(blockAt(x + 0.5, y + 0.5));
        s.setRawAt(x, y, s.rawOfColor(gdi::rgb(qRed(c), qGreen(c), qBlue(c))));
      }
    }
  }
};

void showRemote(WindowFixture& f, int32_t width, int32_t height) {
  f.run(Bytes{130}.i16(width).i16(height).u8(0));
}

QImage shot(WindowFixture& f) {
  return f.window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

double ratio(const WindowFixture& f) {
  return f.window.devicePixelRatioF();
}

// Compares every device pixel of the picture with the reference blocks:
// pixels whose filter reaches across a block edge may blend, all others
// must be the block's colour exactly.
int mismatches(const QImage& image, const QRect& client, const Blocks& blocks, double dpr) {
  const double sx = double(blocks.width) / client.width();
  const double sy = double(blocks.height) / client.height();
  int wrong = 0;
  const int left = int(std::ceil(client.left() * dpr));
  const int top = int(std::ceil(client.top() * dpr));
  const int right = int((client.left() + client.width()) * dpr);
  const int bottom = int((client.top() + client.height()) * dpr);
  for (int dy = top; dy < bottom; ++dy) {
    for (int dx = left; dx < right; ++dx) {
      const double rx = ((dx + 0.5) / dpr - client.left()) * sx;
      const double ry = ((dy + 0.5) / dpr - client.top()) * sy;
      const double reach = 2 * std::max({sx, sy, 1.0});
      const int32_t block = blocks.blockAt(rx, ry);
      if (blocks.blockAt(rx - reach, ry - reach) != block ||
          blocks.blockAt(rx + reach, ry + reach) != block) {
        continue;
      }
      if (pixel(image, dx, dy) != Blocks::colour(block)) ++wrong;
    }
  }
  return wrong;
}

TEST(ScaledWindow, FitToWindowPaintsTheWholeScreenKeepingItsAspect) {
  WindowFixture f;
  f.window.resize(1288, 1000);
  settle();
  const Blocks blocks{1920, 1080, 8, 6};
  showRemote(f, blocks.width, blocks.height);
  blocks.paint(*f.session.screen.offscreen());
  f.window.setScaleMode(kScaleFit);
  settle();
  // 1920 x 1080 in a room of 1280 x 992: two thirds, centred down.
  EXPECT_EQ(f.window.clientArea(), QRect(4, 140, 1280, 720));
  EXPECT_FALSE(f.window.horizontalBar()->isVisible());
  EXPECT_FALSE(f.window.verticalBar()->isVisible());
  const QImage image = shot(f);
  EXPECT_EQ(image.width(), int(std::lround(1288 * ratio(f))));
  EXPECT_EQ(mismatches(image, f.window.clientArea(), blocks, ratio(f)), 0);
  // The session's window covers the whole remote screen.
  EXPECT_EQ(f.session.screen.client, (Size{1920, 1080}));
}

TEST(ScaledWindow, OneToOneIsOneRemotePixelPerDevicePixel) {
  WindowFixture f;
  const int32_t w = 320, h = 240;
  showRemote(f, w, h);
  gdi::Surface& screen = *f.session.screen.offscreen();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      screen.setRawAt(x, y,
                      screen.rawOfColor((x + y) % 2 ? gdi::rgb(0, 0, 0) : gdi::rgb(255, 255, 255)));
  f.window.setScaleMode(kScaleOneToOne);
  settle();
  const double dpr = ratio(f);
  const QRect client = f.window.clientArea();
  EXPECT_EQ(client.width() * dpr, w);
  const QImage image = shot(f);
  int wrong = 0;
  const int left = int(std::lround(client.left() * dpr));
  const int top = int(std::lround(client.top() * dpr));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      wrong += pixel(image, left + x, top + y) != ((x + y) % 2 ? 0x000000u : 0xFFFFFFu);
  EXPECT_EQ(wrong, 0) << "a one-pixel checkerboard stays sharp";
}

TEST(ScaledWindow, FixedStepsScrollInWindowPixels) {
  WindowFixture f;
  const Blocks blocks{1280, 960, 4, 4};
  showRemote(f, blocks.width, blocks.height);
  blocks.paint(*f.session.screen.offscreen());
  f.window.setScaleMode(16);  // 200 %
  settle();
  const Size view = f.session.screen.viewSize();
  EXPECT_EQ(view.width * ratio(f), 2 * 1280);
  QScrollBar* bar = f.window.horizontalBar();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->maximum(), view.width - f.window.clientArea().width());
  bar->setValue(bar->maximum());
  settle();
  // The right edge of the remote screen is at the right edge of the picture.
  EXPECT_EQ(f.session.screen.origin.x + f.session.screen.client.width, 1280);
  const QImage image = shot(f);
  const QRect c = f.window.clientArea();
  const double dpr = ratio(f);
  EXPECT_EQ(pixel(image, int((c.right() - 2) * dpr), int((c.top() + 2) * dpr)),
            Blocks::colour(blocks.blockAt(1279, 0)));
}

// Pointer positions: the view origin added, then x 8 / scale.
TEST(ScaledWindow, PointerPositionsFollowTheRuleOfEighths) {
  struct Case {
    int32_t mode;
    Size remote;
    QSize window;
    int scrollX;  // horizontal bar position (window pixels)
    QPoint client;
    gdi::Point expected;  // at a device pixel ratio of 1
  };
  const std::vector<Case> cases{
      {kScaleOneToOne, {640, 480}, {808, 608}, 0, {10, 20}, {10, 20}},
      {4, {1600, 1200}, {808, 608}, 0, {100, 50}, {200, 100}},
      {2, {1600, 1200}, {808, 608}, 0, {101, 7}, {404, 28}},
      {6, {1600, 1200}, {808, 608}, 0, {9, 9}, {12, 12}},
      {6, {1600, 1200}, {808, 608}, 100, {9, 9}, {145, 12}},
      {12, {640, 480}, {808, 608}, 0, {3, 5}, {2, 3}},
      {16, {640, 480}, {808, 608}, 0, {10, 21}, {5, 10}},
      {16, {640, 480}, {808, 608}, 101, {10, 21}, {55, 10}},
      {kScaleFit, {1920, 1080}, {1288, 728}, 0, {100, 50}, {150, 75}},
  };
  for (const Case& c : cases) {
    WindowFixture f;
    if (ratio(f) != 1.0 && c.mode != kScaleFit) continue;  // steps are per device pixel
    f.window.resize(c.window);
    settle();
    showRemote(f, c.remote.width, c.remote.height);
    f.window.setScaleMode(c.mode);
    settle();
    if (c.scrollX) f.window.horizontalBar()->setValue(c.scrollX);
    f.session.screen.focus = true;
    input::MouseForwarder mice(f.session);
    mice.leftUp(gdi::Point{c.client.x(), c.client.y()});
    const auto bytes = f.session.upstream.snapshot();
    const size_t length = f.session.upstream.length();
    ASSERT_GE(length, 6u) << c.mode;
    const uint8_t* r = bytes.data() + length - 6;
    EXPECT_EQ(r[0], 2) << c.mode;
    EXPECT_EQ(int16_t(r[2] | r[3] << 8), c.expected.x)
        << "mode " << c.mode << " at " << c.client.x();
    EXPECT_EQ(int16_t(r[4] | r[5] << 8), c.expected.y)
        << "mode " << c.mode << " at " << c.client.y();
  }
}

TEST(ScaledWindow, TinyAndHugeWindowsPaintInEveryMode) {
  WindowFixture f;
  const Blocks blocks{1024, 768, 4, 4};
  showRemote(f, blocks.width, blocks.height);
  blocks.paint(*f.session.screen.offscreen());
  for (const int32_t mode : {kScaleFit, 2, kScaleOneToOne, 16}) {
    for (const QSize size : {QSize(1, 1), QSize(9, 9), QSize(16384, 40), QSize(40, 16384)}) {
      f.window.setScaleMode(mode);
      f.window.resize(size);
      settle();
      const QImage image = shot(f);
      EXPECT_FALSE(image.isNull()) << mode;
      const QRect c = f.window.clientArea();
      EXPECT_TRUE(c.isEmpty() || QRect(QPoint(), size).contains(c)) << mode;
    }
  }
}

}  // namespace
}  // namespace zel::remoteview
