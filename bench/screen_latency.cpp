// Screen latency of remote control: from the agent's send of an order that
// changes the screen (a small rectangle filled in a new grey) to the
// screen window having painted it (the grey is in the window's backing
// store), through the real zelrelay, zellink, the session loop and the
// window's painting; while the agent's desktop is idle, while its scene
// plays, and while the agent keeps the view drawing all the time with
// full-screen pattern fills, glyph text or lines: messages of about a
// millisecond of drawing each (one fill, 20 strings of 40 glyphs, 40 lines
// and spans), sent as the view draws them, so that the rectangle waits
// behind at most two of them, not behind seconds of queued orders.
//
// Baselines in the same run: the toolkit's own update of a plain widget to
// its paint, sample by sample alternating with the rectangles (the floor
// any window has under the same load), and a loopback TCP round trip.
//
//   screen_latency_bench [--pin] [--samples N]      (default 200 per phase)
//
// --pin runs every thread of the bench and of the proxy on processor 0.

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_agent.h"
#include "bench/latency_samples.h"
#include "bench/relay_process.h"
#include "bench/view_bench.h"
#include "refagent/scene/desktop_scene.h"
#include "refagent/scene/drawing_order_writer.h"
#include "refagent/scene/drawing_streams.h"
#include "refagent/scene/scene_service.h"
#include "remoteview/control/remote_control.h"
#include "remoteview/session/view_session.h"
#include "remoteview/window/screen_window.h"

namespace {

namespace sc = zel::refagent::scene;
using Clock = std::chrono::steady_clock;
constexpr const char* kAddress = "127.80.0.0";
constexpr int16_t kWidth = 1024;
constexpr int16_t kHeight = 768;
// The rectangle the samples fill: in the bottom rows, below everything the
// drawing loads draw (they are made for a screen this much lower).
constexpr int16_t kLoadHeight = 744;
constexpr sc::Box kMarker{2, 758, 10, 766};
constexpr int kTimeoutMs = 5000;

using zel::bench::Percentiles;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Serves the window system and posted events, waiting for them rather than
// spinning, until `done` or the time-out.
bool serveUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  QTimer wake;  // ends each wait now and then so that the time-out is seen
  wake.start(20);
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void serveEvents(int ms) {
  serveUntil([] { return false; }, ms);
}

// A plain widget that counts its paints: the baseline of update to paint.
class PaintCounter final : public QWidget {
 public:
  PaintCounter() { setAttribute(Qt::WA_OpaquePaintEvent); }
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

// A drawing load: its set-up once, then its work message again and again,
// each sent when the view has drawn all but the last two sent.
struct Load {
  const char* name;
  sc::OrderRecording setUp;
  sc::SceneMessage work;
};

struct PhaseResult {
  Percentiles screen;
  Percentiles toolkit;
  int lost = 0;
  double ordersPerSecond = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const bool pin = zel::bench::pinWhenAsked(argc, argv);
  const int samples = zel::bench::samplesArgument(argc, argv, 200);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);

  zel::bench::BenchAgent agent = zel::bench::startDesktopAgent(kAddress);
  zel::refagent::AgentViewLink& link = agent.agent->view();
  sc::SceneOptions options;
  options.width = kWidth;
  options.height = kHeight;
  options.durationMs = 600000;  // plays on through the measuring
  const sc::OrderRecording desktop = sc::buildDesktopScene(options);
  sc::SceneService scene(desktop, 1.0);
  scene.attach(link);

  auto control = zel::bench::connectedView(agent);
  PaintCounter plain;
  plain.resize(64, 64);
  plain.show();
  const pid_t proxy = zel::bench::relayProcessId();
  if (pin && (proxy == 0 || !zel::bench::pinProcess(proxy, 0))) {
    std::fprintf(stderr, "cannot pin the proxy\n");
    return 1;
  }
  serveEvents(1500);
  zel::remoteview::ScreenWindow& window = control->screenWindow();
  auto ordersRun = [&]() -> uint64_t {
    const zel::remoteview::ViewSession* session = window.session();
    return session ? session->stream.ordersRun.load() : 0;
  };
  // The marker's pixel in the backing store of the control's window (the
  // remote screen fits the window, so it is not scrolled).
  const QPoint probe = window.mapTo(
      window.window(), window.clientArea().topLeft() + QPoint(kMarker.left + 3, kMarker.top + 3));
  auto probeGrey = [&]() -> int {
    QBackingStore* store = window.window()->backingStore();
    const auto* image = store ? dynamic_cast<const QImage*>(store->paintDevice()) : nullptr;
    if (image == nullptr || !image->rect().contains(probe)) return -1;
    const QRgb pixel = image->pixel(probe);
    return qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel) ? qRed(pixel) : -1;
  };
  if (window.clientArea().width() < kWidth || window.clientArea().height() < kHeight) {
    std::fprintf(stderr, "the window shows %dx%d of the screen, less than %dx%d\n",
                 window.clientArea().width(), window.clientArea().height(), kWidth, kHeight);
    return 1;
  }

  std::mt19937 random(7);
  std::uniform_int_distribution<int> pause(20, 60);
  int grey = 0x20;
  std::atomic<uint64_t> samplesSent{0};  // one order each, in the view's count
  auto measure = [&](const char* phase) {
    std::vector<double> screen;
    std::vector<double> toolkit;
    PhaseResult result;
    const uint64_t ordersBefore = ordersRun();
    const auto start = Clock::now();
    for (int i = 0; i < samples; ++i) {
      grey = grey == 0x20 ? 0xD0 : 0x20;
      const uint32_t colour = uint32_t(grey) * 0x010101u;
      const auto sent = Clock::now();
      ++samplesSent;
      link.send(sc::fillRect(kMarker, colour));
      const int wanted = grey;
      if (serveUntil([&] { return probeGrey() == wanted; }, kTimeoutMs)) {
        screen.push_back(msSince(sent));
      } else {
        ++result.lost;
      }
      serveEvents(pause(random) / 2);
      const int paints = plain.paints;
      const auto asked = Clock::now();
      plain.update();
      if (serveUntil([&] { return plain.paints > paints; }, kTimeoutMs)) {
        toolkit.push_back(msSince(asked));
      }
      serveEvents(pause(random) / 2);
    }
    result.screen = zel::bench::percentilesOf(screen);
    result.toolkit = zel::bench::percentilesOf(toolkit);
    result.ordersPerSecond = double(ordersRun() - ordersBefore) /
                             std::chrono::duration<double>(Clock::now() - start).count();
    std::fprintf(stderr, "%s: median %.2f ms, p99 %.2f ms (toolkit %.2f / %.2f), %.0f orders/s\n",
                 phase, result.screen.median, result.screen.p99, result.toolkit.median,
                 result.toolkit.p99, result.ordersPerSecond);
    return result;
  };

  // Idle: the scene is stopped once its desktop is drawn.
  serveEvents(1000);
  scene.stop();
  serveEvents(300);
  std::vector<std::pair<const char*, PhaseResult>> phases;
  phases.emplace_back("idle", measure("idle"));

  // The scene playing: a fresh service, started by a refresh of everything.
  {
    sc::SceneService playing(desktop, 1.0);
    playing.attach(link);
    control->SetSetting(zel::remoteview::setting::kJpegQuality, 1);  // asks for the whole screen
    serveEvents(1000);
    phases.emplace_back("scene", measure("scene"));
    playing.stop();
  }
  serveEvents(500);

  // Drawing loads, sent from another thread as the view draws them.
  auto single = [](sc::OrderRecording work) {
    return work.messages.empty() ? sc::SceneMessage{} : work.messages.front();
  };
  const sc::DrawingStream fillsSetUp = sc::patternFillStream(1, kWidth, kHeight);
  const sc::DrawingStream textSetUp = sc::glyphTextStream(1, 40, true, kWidth, kHeight);
  const sc::DrawingStream linesSetUp = sc::lineStream(1, kWidth, kHeight);
  const Load loads[] = {
      {"fills", fillsSetUp.setUp, single(sc::patternFillStream(1, kWidth, kLoadHeight).work)},
      {"text", textSetUp.setUp,
       single(sc::glyphTextStream(20, 40, true, kWidth, kLoadHeight).work)},
      {"lines", linesSetUp.setUp, single(sc::lineStream(40, kWidth, kLoadHeight - 40).work)},
  };
  for (const Load& load : loads) {
    std::atomic<bool> running{true};
    std::thread drawing([&] {
      uint64_t sent = 0;
      const uint64_t base = ordersRun() - samplesSent;
      for (const auto& m : load.setUp.messages) {
        if (!link.send(m.body)) return;
        sent += m.orders;
      }
      const uint64_t perMessage = std::max<uint32_t>(1, load.work.orders);
      while (running) {
        if (!link.send(load.work.body)) return;
        sent += perMessage;
        // Two messages at most wait for the view (whose count holds the
        // samples' orders too).
        const auto asked = Clock::now();
        auto drawn = [&] { return int64_t(ordersRun() - samplesSent - base); };
        while (running && drawn() + int64_t(2 * perMessage) < int64_t(sent) &&
               Clock::now() - asked < std::chrono::seconds(2)) {
          std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
      }
    });
    serveEvents(500);
    phases.emplace_back(load.name, measure(load.name));
    running = false;
    drawing.join();
    serveEvents(500);
  }

  const Percentiles tcp =
      zel::bench::percentilesOf(zel::bench::tcpRoundTrips("127.80.0.1", samples));
  control->StopSession();
  serveEvents(200);
  control.reset();

  std::printf("agent's order -> painted in the screen window (%d samples each, %s)\n", samples,
              pin ? "pinned to processor 0" : "unpinned");
  std::printf("  %-8s %10s %10s %12s %12s %6s %14s\n", "load", "median ms", "p99 ms", "toolkit med",
              "toolkit p99", "lost", "orders drawn/s");
  double worstP99 = 0;
  for (const auto& [name, r] : phases) {
    std::printf("  %-8s %10.2f %10.2f %12.2f %12.2f %6d %14.0f\n", name, r.screen.median,
                r.screen.p99, r.toolkit.median, r.toolkit.p99, r.lost, r.ordersPerSecond);
    worstP99 = std::max(worstP99, r.screen.p99);
  }
  std::printf("loopback TCP round trip: median %.3f ms, p99 %.3f ms\n", tcp.median, tcp.p99);
  std::printf("worst p99 %.2f ms (goal 16)\n", worstP99);
  return 0;
}
