// Key to screen change against a text-mode agent: from a key event given to
// the screen window until the agent's echo of it is in the view's character
// screen (drawn on the window's pixels), through the remote view control's
// polls, zellink, the real zelrelay and the reference agent's text-mode
// agent. Keys are typed after pauses long enough for the polls to back off
// as far as they do between an operator's keys. Beside it, in the same run,
// the round trip of a plain TCP message over loopback.
//
//   textmode_latency_bench [--samples N]      (default 200)
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "bench/bench_agent.h"
#include "bench/latency_samples.h"
#include "bench/serve_events.h"
#include "bench/view_bench.h"
#include "refagent/textmode/text_agent.h"
#include "remoteview/control/remote_control.h"
#include "remoteview/session/view_session.h"
#include "remoteview/textmode/poll_exchange.h"
#include "remoteview/window/screen_window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kAddress = "127.79.1.0";
constexpr uint32_t kEscapeCode = 1;

using zel::bench::kLetterCodes;
using zel::bench::kWindowSystemOffset;
using zel::bench::serveEvents;

// The character the view shows at a cell, or 0 without a screen.
uint8_t viewCell(zel::remoteview::ScreenWindow& window, uint16_t column, uint16_t row) {
  zel::remoteview::ViewSession* session = window.session();
  if (!session) return 0;
  std::lock_guard lock(session->screen.drawing);
  const auto& screen = session->textMode.screen;
  if (!screen.hasPlanes() || column >= screen.columns || row >= screen.rows) return 0;
  return screen.characters[size_t(row) * screen.columns + column];
}

void sendKey(QWidget& window, int key, uint32_t code, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, code + kWindowSystemOffset, 0, 0, text);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, code + kWindowSystemOffset, 0, 0,
                    text);
  QApplication::sendEvent(&window, &press);
  QApplication::sendEvent(&window, &release);
}

}  // namespace

int main(int argc, char** argv) {
  const int samples = zel::bench::samplesArgument(argc, argv, 200);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);

  zel::refagent::AgentProfile profile;
  profile.machineName = "BENCH-DOS";
  profile.osType = 16;
  profile.loadedCodeType = 1;
  zel::bench::BenchAgent agent = zel::bench::startBenchAgent(kAddress, profile);
  if (!agent.agent) {
    std::fprintf(stderr, "no free port for the agent\n");
    return 1;
  }
  auto text = std::make_shared<zel::refagent::textmode::TextAgent>();
  agent.agent->setTextAgent(text);

  auto control = zel::bench::connectedView(agent, 700, 360);
  zel::remoteview::ScreenWindow& window = control->screenWindow();
  // The prompt is on the view's screen.
  QElapsedTimer shown;
  shown.start();
  while (viewCell(window, 0, 2) != 'C' && shown.elapsed() < 30000)
    serveEvents(20);
  if (viewCell(window, 0, 2) != 'C') {
    std::fprintf(stderr, "the agent's screen was not shown\n");
    return 1;
  }

  std::mt19937 random(11);
  std::uniform_int_distribution<int> pause(100, 400);
  std::vector<double> ms;
  for (int i = 0; i < samples; ++i) {
    const auto [column, row] = text->cursor();
    if (column >= 70) {
      // A full line: Esc clears it at the agent.
      sendKey(window, Qt::Key_Escape, kEscapeCode, QString(QChar(27)));
      QElapsedTimer cleared;
      cleared.start();
      while (text->cursor().first >= 70 && cleared.elapsed() < 5000)
        serveEvents(2);
      while (viewCell(window, 5, row) != ' ' && cleared.elapsed() < 5000)
        serveEvents(2);
      serveEvents(pause(random));
      --i;
      continue;
    }
    const size_t letter = size_t(i) % std::size(kLetterCodes);
    const char c = char('a' + letter);
    const auto sent = Clock::now();
    sendKey(window, Qt::Key_A + int(letter), kLetterCodes[letter], QString(QChar(c)));
    QElapsedTimer timer;
    timer.start();
    bool painted = false;
    while (!painted && timer.elapsed() < 10000) {
      QApplication::processEvents(QEventLoop::AllEvents, 1);
      painted = viewCell(window, column, row) == uint8_t(c);
    }
    if (painted) {
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    } else {
      std::fprintf(stderr, "key %d was not echoed\n", i);
    }
    serveEvents(pause(random));
  }
  const zel::bench::Percentiles echo = zel::bench::percentilesOf(ms);
  const zel::bench::Percentiles tcp =
      zel::bench::percentilesOf(zel::bench::tcpRoundTrips("127.79.1.1", samples));
  control->StopSession();
  serveEvents(200);
  control.reset();

  const double fastest = zel::remoteview::textmode::kBackOff[0].intervalAfterMs;
  std::printf("key in the view -> agent's echo drawn in the view (%zu keys)\n", ms.size());
  std::printf("  median %.2f ms, p99 %.2f ms (polls: %u)\n", echo.median, echo.p99,
              text->counters().polls);
  std::printf("loopback TCP round trip: median %.3f ms, p99 %.3f ms\n", tcp.median, tcp.p99);
  std::printf("goal: median within one poll interval of the fastest level (%.0f ms): %s\n", fastest,
              echo.median <= fastest ? "met" : "missed");
  return 0;
}
