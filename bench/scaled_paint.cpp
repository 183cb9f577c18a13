// Benchmark of the screen window's paint of a 1920 x 1080 remote screen into
// a window whose picture is 1280 x 720: fitted to the window (a filtered
// scale of the offscreen bitmap) beside the unscaled 1:1 paint of the same
// window, measured in the same run (Qt's offscreen platform).
//
//   QT_QPA_PLATFORM=offscreen scaled_paint_bench [--quick]
//
// Prints milliseconds per frame of each and their ratio (scaled / 1:1).
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstring>
#include <random>

#include "gdi_timing.h"
#include "remoteview/surface/view_scale.h"
#include "remoteview/tests/window_fixture.h"

int main(int argc, char** argv) {
  using namespace zel::remoteview;
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  WindowFixture f;
  f.window.resize(1280 + 2 * kFrameBand, 720 + 2 * kFrameBand);
  settle();
  f.run(testing::Bytes{130}.i16(1920).i16(1080).u8(0));
  zel::gdi::Surface& screen = *f.session.screen.offscreen();
  std::mt19937 rng(7);
  for (int32_t y = 0; y < 1080; ++y)
    for (int32_t x = 0; x < 1920; ++x)
      screen.setRawAt(x, y, (x / 16 + y / 16) % 2 ? rng() : 0xFFFFFF);
  QImage target(f.window.size(), QImage::Format_RGB32);
  auto paint = [&f, &target] {
    QPainter painter(&target);
    f.window.render(&painter);
  };
  const double budget = quick ? 1.0 : 5.0;
  auto measure = [&](int32_t mode) {
    f.window.setScaleMode(mode);
    settle();
    return zel::gdi::bench::fastest(paint, budget / 4);
  };
  double scaled = 1e30, unscaled = 1e30;
  for (int round = 0; round < 2; ++round) {
    scaled = std::min(scaled, measure(kScaleFit));
    unscaled = std::min(unscaled, measure(kScaleOneToOne));
  }
  std::printf("picture 1280 x 720 of a 1920 x 1080 screen\n");
  std::printf("  1:1 paint      %7.3f ms per frame\n", unscaled * 1e3);
  std::printf("  fit (scaled)   %7.3f ms per frame\n", scaled * 1e3);
  std::printf("  ratio scaled / 1:1  %.2f (goal: at most 2, and under 8 ms)\n", scaled / unscaled);
  return 0;
}
