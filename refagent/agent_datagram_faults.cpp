#include "refagent/agent_datagram_faults.h"

#include <algorithm>

namespace zel::refagent {

void FaultInjector::configure(const DatagramInjection& injection) {
  std::lock_guard lock(mutex_);
  injection_ = injection;
  toConsoleRandom_.seed(injection.seed);
  fromConsoleRandom_.seed(injection.seed ^ 0x9E3779B9u);
}

DatagramInjection FaultInjector::injection() const {
  std::lock_guard lock(mutex_);
  return injection_;
}

FaultDecision FaultInjector::decide(bool toConsole, bool handshake) {
  std::lock_guard lock(mutex_);
  const DatagramFaults& faults = toConsole ? injection_.toConsole : injection_.fromConsole;
  std::mt19937& random = toConsole ? toConsoleRandom_ : fromConsoleRandom_;
  FaultDecision decision;
  if (!faults.any()) return decision;
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  // Every draw is made whatever the outcome, so one seed gives one run.
  const double lost = chance(random);
  const double doubled = chance(random);
  const double reordered = chance(random);
  if (lost < faults.loss) {
    decision.copies = 0;
    return decision;
  }
  if (handshake) return decision;
  decision.delay = faults.delay;
  if (doubled < faults.duplicate) decision.copies = 2;
  if (reordered < faults.reorder) decision.delay += faults.reorderDelay;
  return decision;
}

void DelayLine::put(Clock::time_point due, std::vector<uint8_t> bytes) {
  queue_.push(Entry{due, order_++, std::move(bytes)});
}

std::vector<std::vector<uint8_t>> DelayLine::takeDue(Clock::time_point now) {
  std::vector<std::vector<uint8_t>> due;
  while (!queue_.empty() && queue_.top().due <= now) {
    due.push_back(std::move(const_cast<Entry&>(queue_.top()).bytes));
    queue_.pop();
  }
  return due;
}

std::optional<DelayLine::Clock::time_point> DelayLine::nextDue() const {
  if (queue_.empty()) return std::nullopt;
  return queue_.top().due;
}

}  // namespace zel::refagent
