// Seeking in a session recording: a 10-minute recording of the reference
// agent's desktop (1024 x 768, made synthetically, a keyframe every 5 s as
// a live recording has them) is opened, then the playback seeks to random
// times (median and 99th percentile of the wall time per seek, goal: under
// 200 ms). The baseline in the same run is reaching the same times by
// playing from the start, as a player without keyframes must.
//   recording_seek_bench [--samples N] [--minutes M] [--size WxH]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/latency_samples.h"
#include "refagent/scene/desktop_scene.h"
#include "remoteview/recording/playback.h"
#include "remoteview/recording/recording_tap.h"

namespace {

namespace rec = zel::remoteview::recording;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int argument(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return std::max(1, std::atoi(argv[i + 1]));
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int samples = zel::bench::samplesArgument(argc, argv, 40);
  const int minutes = argument(argc, argv, "--minutes", 10);
  zel::refagent::scene::SceneOptions options;
  options.width = 1024;
  options.height = 768;
  for (int i = 1; i + 1 < argc; ++i) {
    int w = 0, h = 0;
    if (std::strcmp(argv[i], "--size") == 0 && std::sscanf(argv[i + 1], "%dx%d", &w, &h) == 2) {
      options.width = int16_t(w);
      options.height = int16_t(h);
    }
  }
  options.durationMs = uint32_t(minutes) * 60000u;

  auto start = Clock::now();
  const auto scene = zel::refagent::scene::buildDesktopScene(options);
  std::vector<rec::TimedMessage> messages;
  for (const auto& m : scene.messages)
    messages.push_back({m.atMs, m.body});
  const std::vector<uint8_t> file =
      rec::recordingOfMessages(messages, rec::kDefaultKeyframeIntervalMs);
  std::printf("recording: %d min, %d x %d, %zu messages, %.1f MB, made in %.0f ms\n", minutes,
              options.width, options.height, messages.size(), double(file.size()) / 1e6,
              msSince(start));

  start = Clock::now();
  rec::Playback playback(file);
  std::printf("open (check and play through once): %.0f ms, %zu records, %zu keyframes\n",
              msSince(start), playback.index().records.size(), playback.index().keyframes.size());

  std::mt19937 random(2026);
  std::uniform_int_distribution<uint32_t> when(0, playback.durationMs());
  std::vector<double> seeks;
  for (int i = 0; i < samples; ++i) {
    const uint32_t t = when(random);
    start = Clock::now();
    playback.seek(t);
    seeks.push_back(msSince(start));
  }
  // The baseline: the same kind of times reached by playing from the start
  // (fewer of them: each costs up to the whole recording).
  std::vector<double> fromStart;
  for (int i = 0; i < std::max(3, samples / 10); ++i) {
    const uint32_t t = when(random);
    start = Clock::now();
    playback.seek(0);
    playback.advanceTo(t);
    fromStart.push_back(msSince(start));
  }
  const auto s = zel::bench::percentilesOf(seeks);
  const auto b = zel::bench::percentilesOf(fromStart);
  std::printf("seek to a random time:          median %7.1f ms  p99 %7.1f ms  (%d seeks)\n",
              s.median, s.p99, samples);
  std::printf("baseline, playing from start:   median %7.1f ms  p99 %7.1f ms  (%zu runs)\n",
              b.median, b.p99, fromStart.size());
  std::printf("goal: seek under 200 ms -> %s\n", s.p99 < 200 ? "met" : "NOT met");
  return 0;
}
