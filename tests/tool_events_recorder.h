// A sink that records a control's SessionStarted and SessionEnded events in
// the order they came, for any control whose events have those two.
#pragma once

#include <cstdint>
#include <vector>

namespace zel::testing {

template <typename Events>
class ToolEventsRecorder final : public Events {
 public:
  void SessionStarted(int32_t state) override { started.push_back(state); }
  void SessionEnded() override { ++ended; }
  std::vector<int32_t> started;
  int ended = 0;
};

}  // namespace zel::testing
