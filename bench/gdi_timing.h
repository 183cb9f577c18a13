// Timing for the gdi benchmarks on a shared, busy machine: an operation and
// its baseline run in alternating batches, and each keeps its fastest batch,
// so that other work on the machine (which only ever slows a batch down)
// drops out of the ratio.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zel::gdi::bench {

using Clock = std::chrono::steady_clock;

// Seconds one call of `f` takes, from a batch of `calls` calls.
inline double batch(const std::function<void()>& f, int calls) {
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i)
    f();
  return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

// How many calls make a batch of about `seconds`.
inline int callsFor(const std::function<void()>& f, double seconds) {
  f();
  int calls = 1;
  while (calls < (1 << 20) && batch(f, calls) * calls < seconds)
    calls *= 2;
  return calls;
}

// The fastest per-call times of `op` and `base`, batches alternating for
// about `budget` seconds in all.
inline std::pair<double, double> paired(const std::function<void()>& op,
                                        const std::function<void()>& base, double budget) {
  const int opCalls = callsFor(op, 2e-4), baseCalls = callsFor(base, 2e-4);
  double bestOp = 1e30, bestBase = 1e30;
  const auto end = Clock::now() + std::chrono::duration<double>(budget);
  do {
    bestOp = std::min(bestOp, batch(op, opCalls));
    bestBase = std::min(bestBase, batch(base, baseCalls));
  } while (Clock::now() < end);
  return {bestOp, bestBase};
}

// The fastest per-call time of `f` alone.
inline double fastest(const std::function<void()>& f, double budget) {
  const int calls = callsFor(f, 2e-4);
  double best = 1e30;
  const auto end = Clock::now() + std::chrono::duration<double>(budget);
  do {
    best = std::min(best, batch(f, calls));
  } while (Clock::now() < end);
  return best;
}

struct Row {
  std::string name;
  double seconds = 0, baseline = 0;  // seconds 0: baseline holds a ratio
  double goal = 0;
};

inline void printRows(const std::string& title, const std::vector<Row>& rows) {
  std::printf("\n%-36s %10s %10s %7s %6s\n", ("[" + title + "]").c_str(), "op us", "base us",
              "ratio", "goal");
  for (const auto& r : rows) {
    const double ratio = r.seconds == 0 ? r.baseline : r.baseline / r.seconds;
    const char* verdict = ratio >= r.goal ? "" : "BELOW GOAL";
    if (r.seconds == 0) {
      std::printf("%-36s %10s %10s %7.2f %6.2f %s\n", r.name.c_str(), "-", "-", ratio, r.goal,
                  verdict);
    } else {
      std::printf("%-36s %10.2f %10.2f %7.2f %6.2f %s\n", r.name.c_str(), r.seconds * 1e6,
                  r.baseline * 1e6, ratio, r.goal, verdict);
    }
  }
}

}  // namespace zel::gdi::bench
