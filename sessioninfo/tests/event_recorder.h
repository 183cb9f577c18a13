// A sink that records the control's events in the order they came.
#pragma once

#include <cstdint>
#include <vector>

#include "sessioninfo/isessinfo.h"

namespace zel::sessinfo::testing {

class Recorder final : public IsessinfoEvents {
 public:
  void SessionStarted(int32_t state) override { started.push_back(state); }
  void SessionEnded() override { ++ended; }
  std::vector<int32_t> started;
  int ended = 0;
};

}  // namespace zel::sessinfo::testing
