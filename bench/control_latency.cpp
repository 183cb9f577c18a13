// Input latency of remote control: from a key event delivered to the screen
// window to its key record arriving at the reference agent, through the
// remote view control, zellink, the real zelrelay and the view link; while
// the agent's desktop is idle, while its scene plays, and while the agent
// floods the view as fast as it can go: with the scene's messages, then with
// full-screen pattern fills, glyph text and lines (the costliest drawing for
// the view). Beside it, in the same run, the round trip of a plain TCP
// message over loopback.
//
//   control_latency_bench [--samples N]      (default 200 per phase)

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_agent.h"
#include "bench/latency_samples.h"
#include "bench/serve_events.h"
#include "bench/view_bench.h"
#include "refagent/scene/desktop_scene.h"
#include "refagent/scene/drawing_streams.h"
#include "refagent/scene/input_echo.h"
#include "refagent/scene/scene_service.h"
#include "remoteview/control/remote_control.h"
#include "remoteview/session/view_session.h"
#include "remoteview/window/screen_window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kAddress = "127.79.0.0";
using zel::bench::kLetterCodes;
using zel::bench::kWindowSystemOffset;
using zel::bench::serveEvents;

struct Stats : zel::bench::Percentiles {
  double ordersPerSecond = 0;  // drawn by the view meanwhile
};

}  // namespace

int main(int argc, char** argv) {
  const int samples = zel::bench::samplesArgument(argc, argv, 200);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);

  zel::bench::BenchAgent agent = zel::bench::startDesktopAgent(kAddress);
  zel::refagent::scene::SceneOptions options;
  options.width = 1024;
  options.height = 768;
  options.durationMs = 600000;  // plays on through the measuring
  const zel::refagent::scene::OrderRecording desktop =
      zel::refagent::scene::buildDesktopScene(options);
  zel::refagent::scene::SceneService scene(desktop, 1.0);
  scene.attach(agent.agent->view());
  zel::refagent::scene::InputEcho echo(zel::refagent::scene::typingLine(options));
  echo.attach(agent.agent->view());

  // Arrival times of the key presses at the agent, in order.
  std::mutex arrivalsLock;
  std::vector<Clock::time_point> arrivals;
  echo.setRecordObserver([&](const zel::refagent::scene::UpstreamRecord& r) {
    if (r.code() != 1 || (r.bytes[2] & 0x80) != 0 || r.bytes[3] == 0xE0) return;
    std::lock_guard lock(arrivalsLock);
    arrivals.push_back(r.at);
  });

  auto control = zel::bench::connectedView(agent);
  serveEvents(1500);
  QWidget& window = control->screenWindow();
  auto ordersRun = [&]() -> uint64_t {
    const zel::remoteview::ViewSession* session = control->screenWindow().session();
    return session ? session->stream.ordersRun.load() : 0;
  };
  // Waits until the view has drawn everything on its way (the links hold
  // seconds of drawing after a flood), so that each phase meets its own load.
  auto drain = [&] {
    uint64_t last = ordersRun();
    for (int quiet = 0, rounds = 0; quiet < 5 && rounds < 900; ++rounds) {
      serveEvents(100);
      const uint64_t now = ordersRun();
      quiet = now == last ? quiet + 1 : 0;
      last = now;
    }
  };

  std::mt19937 random(7);
  std::uniform_int_distribution<int> pause(20, 60);
  auto measure = [&](const char* phase) {
    std::vector<double> ms;
    const uint64_t ordersBefore = ordersRun();
    const auto start = Clock::now();
    for (int i = 0; i < samples; ++i) {
      const uint32_t code = kLetterCodes[size_t(i) % std::size(kLetterCodes)];
      const int key = Qt::Key_A + int(size_t(i) % std::size(kLetterCodes));
      size_t before = 0;
      {
        std::lock_guard lock(arrivalsLock);
        before = arrivals.size();
      }
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, code + kWindowSystemOffset, 0, 0);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, code + kWindowSystemOffset, 0, 0);
      const auto sent = Clock::now();
      QApplication::sendEvent(&window, &press);
      QApplication::sendEvent(&window, &release);
      QElapsedTimer timer;
      timer.start();
      bool arrived = false;
      while (!arrived && timer.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
        std::lock_guard lock(arrivalsLock);
        if (arrivals.size() > before) {
          ms.push_back(std::chrono::duration<double, std::milli>(arrivals[before] - sent).count());
          arrived = true;
        }
      }
      if (!arrived) std::fprintf(stderr, "%s: key %d did not arrive\n", phase, i);
      serveEvents(pause(random));
    }
    Stats stats{zel::bench::percentilesOf(ms)};
    stats.ordersPerSecond = double(ordersRun() - ordersBefore) /
                            std::chrono::duration<double>(Clock::now() - start).count();
    std::fprintf(stderr, "%s: median %.2f ms, p99 %.2f ms, %.0f orders/s\n", phase, stats.median,
                 stats.p99, stats.ordersPerSecond);
    return stats;
  };

  // Idle: the scene is stopped once its desktop is drawn.
  serveEvents(1000);
  scene.stop();
  serveEvents(300);
  const Stats idle = measure("idle");

  // The scene playing: a fresh service, started by a refresh of everything.
  zel::refagent::scene::SceneService playing(desktop, 1.0);
  playing.attach(agent.agent->view());
  control->SetSetting(zel::remoteview::setting::kJpegQuality, 1);  // asks for the whole screen
  serveEvents(500);
  const Stats played = measure("scene");
  playing.stop();
  drain();

  // Flooded: messages sent back to back from another thread (after their
  // set-up), so that the view draws all the time.
  auto flooded = [&](const char* phase, const zel::refagent::scene::OrderRecording& setUp,
                     const zel::refagent::scene::OrderRecording& work) {
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
      for (const auto& m : setUp.messages) {
        if (!agent.agent->view().send(m.body)) return;
      }
      while (flooding) {
        for (const auto& m : work.messages) {
          if (!flooding || !agent.agent->view().send(m.body)) break;
        }
      }
    });
    serveEvents(300);
    const Stats stats = measure(phase);
    flooding = false;
    flood.join();
    drain();
    return stats;
  };
  namespace sc = zel::refagent::scene;
  const Stats flood = flooded("flood", {}, desktop);
  const sc::DrawingStream fills = sc::patternFillStream(2000, options.width, options.height);
  const Stats fill = flooded("fills", fills.setUp, fills.work);
  const sc::DrawingStream text = sc::glyphTextStream(4000, 40, true, options.width, options.height);
  const Stats glyphs = flooded("text", text.setUp, text.work);
  const sc::DrawingStream lines = sc::lineStream(20000, options.width, options.height);
  const Stats line = flooded("lines", lines.setUp, lines.work);

  const zel::bench::Percentiles tcp =
      zel::bench::percentilesOf(zel::bench::tcpRoundTrips("127.79.0.1", samples));
  control->StopSession();
  serveEvents(200);
  control.reset();
  echo.stop();

  std::printf("key event in the view -> key record at the agent (%d keys each)\n", samples);
  std::printf("  %-8s %10s %10s %14s\n", "load", "median ms", "p99 ms", "orders drawn/s");
  const std::pair<const char*, Stats> phases[] = {{"idle", idle},   {"scene", played},
                                                  {"flood", flood}, {"fills", fill},
                                                  {"text", glyphs}, {"lines", line}};
  double worstMedian = 0;
  double worstP99 = 0;
  for (const auto& [name, s] : phases) {
    std::printf("  %-8s %10.2f %10.2f %14.0f\n", name, s.median, s.p99, s.ordersPerSecond);
    worstMedian = std::max(worstMedian, s.median);
    worstP99 = std::max(worstP99, s.p99);
  }
  std::printf("loopback TCP round trip: median %.3f ms, p99 %.3f ms\n", tcp.median, tcp.p99);
  std::printf(
      "worst median %.2f ms (goal 1), worst p99 %.2f ms (goal 5); median / TCP round "
      "trip: %.0fx\n",
      worstMedian, worstP99, tcp.median > 0 ? worstMedian / tcp.median : 0.0);
  return 0;
}
