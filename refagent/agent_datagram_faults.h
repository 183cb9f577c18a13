// Faults the agent injects into its datagram view link, per direction: loss,
// duplication, a delay, and reordering (a datagram held back longer than the
// delay, so that later ones overtake it). Every decision comes from a
// generator per direction seeded by the caller, so a failing run can be
// replayed with the same seed.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <queue>
#include <random>
#include <vector>

namespace zel::refagent {

struct DatagramFaults {
  double loss = 0;       // probability that a datagram is dropped
  double duplicate = 0;  // probability that it is sent (or taken) twice
  double reorder = 0;    // probability that it is held back behind later ones
  std::chrono::milliseconds delay{0};
  // How much longer a reordered datagram is held back than the delay.
  std::chrono::milliseconds reorderDelay{10};

  bool any() const { return loss > 0 || duplicate > 0 || reorder > 0 || delay.count() > 0; }
};

struct DatagramInjection {
  DatagramFaults toConsole;
  DatagramFaults fromConsole;
  uint32_t seed = 1;
};

// What the faults make of one datagram: how many copies go on, and when.
struct FaultDecision {
  int copies = 1;  // 0: dropped
  std::chrono::milliseconds delay{0};
};

class FaultInjector {
 public:
  void configure(const DatagramInjection& injection);
  DatagramInjection injection() const;
  // Decides for one datagram of the given direction. Only loss touches the
  // connect, end and reset datagrams (`handshake`): copies or reordered
  // handshakes would restart a link that carries data already.
  FaultDecision decide(bool toConsole, bool handshake);

 private:
  mutable std::mutex mutex_;
  DatagramInjection injection_;
  // One generator per direction, so that the draws of one direction do not
  // depend on how the other's datagrams happen to interleave with them.
  std::mt19937 toConsoleRandom_{1};
  std::mt19937 fromConsoleRandom_{2};
};

// Datagrams waiting for their time, earliest first (equal times in the order
// they were put in).
class DelayLine {
 public:
  using Clock = std::chrono::steady_clock;
  void put(Clock::time_point due, std::vector<uint8_t> bytes);
  // The datagrams due at `now`, in order.
  std::vector<std::vector<uint8_t>> takeDue(Clock::time_point now);
  // When the next one is due; nothing when the line is empty.
  std::optional<Clock::time_point> nextDue() const;
  bool empty() const { return queue_.empty(); }

 private:
  struct Entry {
    Clock::time_point due;
    uint64_t order;
    std::vector<uint8_t> bytes;
    bool operator>(const Entry& other) const {
      return due != other.due ? due > other.due : order > other.order;
    }
  };
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue_;
  uint64_t order_ = 0;
};

}  // namespace zel::refagent
