// The agent's injected datagram faults: one seed gives one run, whatever the
// order in which the two directions' datagrams come.
#include <gtest/gtest.h>

#include <vector>

#include "refagent/agent_datagram_faults.h"

namespace zel::refagent {
namespace {

struct Draw {
  int copies;
  long long delayMs;
  bool operator==(const Draw&) const = default;
};

DatagramInjection lossy(uint32_t seed) {
  DatagramInjection injection;
  for (DatagramFaults* faults : {&injection.toConsole, &injection.fromConsole}) {
    faults->loss = 0.2;
    faults->duplicate = 0.2;
    faults->reorder = 0.3;
    faults->delay = std::chrono::milliseconds(5);
  }
  injection.seed = seed;
  return injection;
}

// The decisions for the datagrams to the console when `fromFirst` of the
// other direction are decided before them and the rest after each of them.
std::vector<Draw> toConsoleDraws(uint32_t seed, int fromFirst) {
  FaultInjector faults;
  faults.configure(lossy(seed));
  for (int i = 0; i < fromFirst; ++i)
    faults.decide(false, false);
  std::vector<Draw> draws;
  for (int i = 0; i < 200; ++i) {
    FaultDecision d = faults.decide(true, false);
    draws.push_back({d.copies, static_cast<long long>(d.delay.count())});
    faults.decide(false, i % 3 == 0);
  }
  return draws;
}

TEST(AgentDatagramFaults, EachDirectionReplaysFromTheSeedAloneWhateverTheInterleaving) {
  const std::vector<Draw> first = toConsoleDraws(7, 0);
  EXPECT_EQ(toConsoleDraws(7, 13), first);
  EXPECT_NE(toConsoleDraws(8, 0), first);
  int lost = 0;
  for (const Draw& d : first)
    lost += d.copies == 0;
  EXPECT_GT(lost, 0);
}

}  // namespace
}  // namespace zel::refagent
