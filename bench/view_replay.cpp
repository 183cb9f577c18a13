// Replay speed of the remote view: the reference agent's desktop scene,
// recorded, replayed into a session with no window (orders per second, MB/s
// of order bytes, and how many times faster than the scene's own time), and
// synthetic streams of small orders and of glyph text, lines and
// full-screen pattern fills (rates in glyphs or orders per second, fills
// against memcpy of a screen of pixels); memcpy of the same bytes is the
// baseline in the same run. Also the peak memory a 1920 x 1080 session takes
// beyond its surfaces. Each figure is the median of several runs after a
// warm-up, in CPU time of the replaying thread. The frame-buffer part
// replays the desktop sent as pixels and gives MB/s of pixels written by
// each patch form (run-length rectangles, XOR patches, dictionary-coded
// rectangles) beside memcpy of the same pixels.
//   view_replay_bench [--quick] [--size WxH] [--seconds N] [--record FILE]
//                     [--only scene|small|glyphs|lines|fills|framebuffer|memory]
// --record replays FILE (a recording, e.g. of a live session) instead of
// building the scene; --only measures that part alone (for profiling).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "gdi/display.h"
#include "refagent/scene/desktop_scene.h"
#include "refagent/scene/drawing_streams.h"
#include "refagent/scene/frame_buffer_scene.h"
#include "refagent/scene/order_recording.h"
#include "remoteview/session/feed_transport.h"
#include "remoteview/session/session_loop.h"
#include "remoteview/session/view_session.h"
#include "remoteview/stream/dispatcher.h"

namespace {

using zel::refagent::scene::OrderRecording;
namespace rv = zel::remoteview;

double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

template <class F>
double medianSeconds(int runs, F&& run) {
  run();  // warm-up
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double start = threadSeconds();
    run();
    times.push_back(threadSeconds() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// A session with no window, its drawing state built as the loop does.
struct HeadlessSession {
  HeadlessSession() : session(transport, host, zel::gdi::Display::trueColor()) {
    session.trace.setSink({});
    session.settings.computerName = "BENCH";
    session.settings.userName = "bench";
    rv::reinitialiseDrawing(session);
  }
  rv::FeedTransport transport;
  rv::NullViewHost host;
  rv::ViewSession session;
};

uint64_t replay(const OrderRecording& r) {
  HeadlessSession h;
  for (const auto& m : r.messages)
    rv::dispatchBatch(h.session, m.body, false);
  return h.session.stream.ordersRun;
}

uint64_t countOrders(const OrderRecording& r) {
  return replay(r);
}

// memcpy of every message into a receive buffer, as the transport does.
void copyAll(const OrderRecording& r, std::vector<uint8_t>& buffer) {
  for (const auto& m : r.messages)
    std::memcpy(buffer.data(), m.body.data(), m.body.size());
}

struct Figures {
  double seconds = 0;
  double baseline = 0;
  uint64_t orders = 0;
  uint64_t bytes = 0;
};

Figures measure(const OrderRecording& r, int runs) {
  Figures f;
  f.orders = countOrders(r);
  f.bytes = r.bytes();
  std::vector<uint8_t> buffer(65536);
  f.seconds = medianSeconds(runs, [&] { replay(r); });
  f.baseline = medianSeconds(runs, [&] { copyAll(r, buffer); });
  return f;
}

void print(const char* what, const Figures& f) {
  const double mb = double(f.bytes) / 1e6;
  std::printf("%-34s %10.0f orders/s  %8.1f MB/s   memcpy %9.1f MB/s   ratio %.0fx\n", what,
              double(f.orders) / f.seconds, mb / f.seconds, mb / f.baseline,
              f.seconds / f.baseline);
}

// Seconds the work part of a drawing stream takes in a session that ran its
// set-up part once.
double workSeconds(const zel::refagent::scene::DrawingStream& s, int runs) {
  HeadlessSession h;
  for (const auto& m : s.setUp.messages)
    rv::dispatchBatch(h.session, m.body, false);
  return medianSeconds(runs, [&] {
    for (const auto& m : s.work.messages)
      rv::dispatchBatch(h.session, m.body, false);
  });
}

void printStream(const char* what, const char* unit, const zel::refagent::scene::DrawingStream& s,
                 int runs, double goal) {
  const double t = workSeconds(s, runs);
  std::vector<uint8_t> buffer(65536);
  const double base = medianSeconds(runs, [&] { copyAll(s.work, buffer); });
  const double mb = double(s.work.bytes()) / 1e6;
  std::printf("%-34s %10.0f orders/s  %10.0f %s/s  memcpy of the orders %.0fx faster", what,
              double(s.work.orders()) / t, double(s.items) / t, unit, t / base);
  if (goal > 0) std::printf("  (goal %.0f %s/s)", goal, unit);
  std::printf("  [%.1f MB]\n", mb);
}

// Seconds the work part of a drawing stream takes in a fresh session each
// time (median), the session and its set-up untimed.
double freshWorkSeconds(const zel::refagent::scene::DrawingStream& s, int runs) {
  // Only the work is timed: the session and its set-up cost far more than
  // a few patches, and taking one median from another left mostly noise.
  std::vector<double> times;
  for (int i = 0; i <= runs; ++i) {  // the first is a warm-up
    HeadlessSession h;
    for (const auto& m : s.setUp.messages)
      rv::dispatchBatch(h.session, m.body, false);
    const double start = threadSeconds();
    for (const auto& m : s.work.messages)
      rv::dispatchBatch(h.session, m.body, false);
    if (i > 0) times.push_back(threadSeconds() - start);
  }
  std::sort(times.begin(), times.end());
  return std::max(times[times.size() / 2], 1e-9);
}

// Full-screen pattern fills against memcpy of one screen of pixels.
void printFullScreenFills(int runs, int width, int height) {
  const uint32_t fills = 60;
  const auto s = zel::refagent::scene::patternFillStream(fills, int16_t(width), int16_t(height));
  const double t = workSeconds(s, runs) / fills;
  const size_t bytes = size_t(width) * size_t(height) * 4;
  std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
  const double base = medianSeconds(runs,
                                    [&] {
                                      for (uint32_t i = 0; i < fills; ++i) {
                                        from[i] = uint8_t(i);
                                        std::memcpy(to.data(), from.data(), bytes);
                                      }
                                    }) /
                      fills;
  std::printf("%-34s %8.2f ms each  memcpy of a screen %.2f ms  ratio %.2fx memcpy (goal 0.5x)\n",
              "full-screen pattern fills", t * 1e3, base * 1e3, base / t);
}

// Frame-buffer mode: the desktop sent as 32-bit pixels replayed (times real
// time), and each patch form in MB/s of pixels written against memcpy of
// the same pixels (goal: 0.25x memcpy).
void printFrameBuffer(int runs, bool quick, int width, int height, uint32_t seconds) {
  namespace sc = zel::refagent::scene;
  sc::SceneOptions options;
  options.width = int16_t(width);
  options.height = int16_t(height);
  options.durationMs = seconds * 1000;
  const sc::OrderRecording scene = sc::buildFrameBufferScene(options, 32).recording;
  const Figures f = measure(scene, runs);
  print("frame-buffer desktop (32 bits)", f);
  std::printf("%-34s %.0fx real time (%.1f ms for %.1f s; goal 100x)\n", "",
              scene.durationMs() / 1000.0 / f.seconds, f.seconds * 1000,
              scene.durationMs() / 1000.0);
  struct Form {
    const char* what;
    sc::PatchForm form;
    sc::Box area;
  };
  const int16_t w = int16_t(width), h = int16_t(height);
  const Form forms[] = {
      {"run-length rectangles (173)", sc::PatchForm::RunLength, sc::Box{0, 0, w, h}},
      {"XOR patches (175)", sc::PatchForm::Xor, sc::Box{0, 0, w, h}},
      {"dictionary-coded rectangles (182)", sc::PatchForm::Dictionary,
       sc::Box{int16_t(w / 8), int16_t(h / 9), int16_t(w / 8 + 256), int16_t(h / 9 + 128)}},
  };
  for (const Form& form : forms) {
    const auto s = sc::frameBufferPatchStream(form.form, quick ? 20 : 60, w, h, form.area);
    // Each run starts a fresh session: the dictionary of order 182 lives on
    // between patches, so its work cannot be replayed twice in one session.
    const double t = freshWorkSeconds(s, runs);
    const size_t row = size_t(form.area.right - form.area.left) * 4;
    const size_t rows = size_t(form.area.bottom - form.area.top);
    const size_t patches = size_t(s.items / (row * rows));
    std::vector<uint8_t> from(size_t(w) * size_t(h) * 4, 1), to(from.size(), 2);
    const double base = medianSeconds(runs, [&] {
      for (size_t p = 0; p < patches; ++p) {
        from[p] = uint8_t(p);
        for (size_t y = 0; y < rows; ++y)
          std::memcpy(to.data() + y * size_t(w) * 4, from.data() + y * size_t(w) * 4, row);
      }
    });
    const double mb = double(s.items) / 1e6;
    std::printf(
        "%-34s %8.1f MB/s of pixels  memcpy %8.1f MB/s  ratio %.2fx memcpy (goal 0.25x)  "
        "[%zu patches, %.1f MB of orders]\n",
        form.what, mb / t, mb / base, base / t, patches, double(s.work.bytes()) / 1e6);
  }
}

// Peak resident memory since the last reset, and the reset itself.
long peakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}
long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}
bool resetPeak() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
  return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  int width = 1920, height = 1080;
  uint32_t seconds = 10;
  std::string recordFile, only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      quick = true;
    } else if (arg == "--size" && i + 1 < argc) {
      std::sscanf(argv[++i], "%dx%d", &width, &height);
    } else if (arg == "--seconds" && i + 1 < argc) {
      seconds = uint32_t(std::atoi(argv[++i]));
    } else if (arg == "--record" && i + 1 < argc) {
      recordFile = argv[++i];
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: view_replay_bench [--quick] [--size WxH] [--seconds N] [--record FILE]\n"
                   "                         [--only "
                   "scene|small|glyphs|lines|fills|framebuffer|memory]\n");
      return 2;
    }
  }
  const int runs = quick ? 3 : 7;
  auto want = [&only](const char* part) { return only.empty() || only == part; };

  OrderRecording scene;
  if (!recordFile.empty()) {
    auto loaded = zel::refagent::scene::loadRecording(recordFile);
    if (!loaded) {
      std::fprintf(stderr, "%s is not a recording\n", recordFile.c_str());
      return 1;
    }
    scene = std::move(*loaded);
  } else {
    zel::refagent::scene::SceneOptions options;
    options.width = int16_t(width);
    options.height = int16_t(height);
    options.durationMs = seconds * 1000;
    // Record the scene and replay the recording, as a saved session is.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("zel-view-bench-" + std::to_string(getpid()) + ".rec"))
                                 .string();
    zel::refagent::scene::saveRecording(zel::refagent::scene::buildDesktopScene(options), path);
    scene = *zel::refagent::scene::loadRecording(path);
    std::filesystem::remove(path);
  }

  if (want("scene")) {
    std::printf("scene: %dx%d, %.1f s, %zu messages, %llu orders, %.2f MB\n", width, height,
                scene.durationMs() / 1000.0, scene.messages.size(),
                static_cast<unsigned long long>(countOrders(scene)), double(scene.bytes()) / 1e6);
    const Figures desk = measure(scene, runs);
    print("recorded desktop scene", desk);
    std::printf("%-34s %.0fx real time (%.1f ms for %.1f s)\n", "",
                scene.durationMs() / 1000.0 / desk.seconds, desk.seconds * 1000,
                scene.durationMs() / 1000.0);
  }

  if (want("small")) {
    const uint32_t small = quick ? 200000 : 1000000;
    const OrderRecording mixed = zel::refagent::scene::buildSmallOrderStream(small, 1920, 1080);
    print("small blits, fills and glyph text", measure(mixed, runs));
    const OrderRecording draws = zel::refagent::scene::buildSmallDrawStream(small / 4, 1920, 1080);
    print("16x16 DIB draws", measure(draws, runs));
  }

  // Streams dominated by one kind of drawing, on a 1920 x 1080 screen.
  namespace sc = zel::refagent::scene;
  const uint32_t strings = quick ? 5000 : 25000;
  if (want("glyphs")) {
    printStream("glyph text (monochrome, 40 a string)", "glyphs",
                sc::glyphTextStream(strings, 40, false, 1920, 1080), runs, 2e6);
    printStream("glyph text (coverage, 40 a string)", "glyphs",
                sc::glyphTextStream(strings / 2, 40, true, 1920, 1080), runs, 0);
  }
  if (want("lines")) {
    printStream("lines, horizontal lines and spans", "line orders",
                sc::lineStream(quick ? 20000 : 100000, 1920, 1080), runs, 0);
  }
  if (want("fills")) printFullScreenFills(runs, 1920, 1080);
  if (want("framebuffer")) printFrameBuffer(runs, quick, width, height, seconds);

  // Peak memory of one 1920 x 1080 session replaying the scene, beyond the
  // offscreen bitmap itself.
  if (want("memory") && resetPeak()) {
    const long before = residentKb();
    {
      HeadlessSession h;
      for (const auto& m : scene.messages)
        rv::dispatchBatch(h.session, m.body, false);
    }
    const long peak = peakKb();
    const long surfaces = long(width) * height * 4 / 1024;
    std::printf(
        "peak memory of a session beyond its surfaces: %.1f MB (peak %.1f MB over %.1f MB "
        "before, surfaces %.1f MB)\n",
        (peak - before - surfaces) / 1024.0, peak / 1024.0, before / 1024.0, surfaces / 1024.0);
  }
  return 0;
}
