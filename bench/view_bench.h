// The set-up the remote view's latency benchmarks share: the sample count
// argument, the reference agent with its desktop profile, and the remote
// view control connected to it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench/bench_agent.h"
#include "bench/latency_samples.h"
#include "remoteview/control/remote_control.h"

namespace zel::bench {

// The reference agent as the machine BENCH-DESKTOP without security; ends
// the program when no port is free.
inline BenchAgent startDesktopAgent(const std::string& address) {
  refagent::AgentProfile profile;
  profile.machineName = "BENCH-DESKTOP";
  profile.securityType = 0;
  BenchAgent agent = startBenchAgent(address, profile);
  if (!agent.agent) {
    std::fprintf(stderr, "no free port for the agent\n");
    std::exit(1);
  }
  return agent;
}

// A shown remote view control of `width` x `height` with remote control
// running on `agent`; ends the program when it does not connect.
inline std::unique_ptr<remoteview::RemoteControl> connectedView(const BenchAgent& agent,
                                                                int width = 1100,
                                                                int height = 850) {
  auto control = std::make_unique<remoteview::RemoteControl>();
  control->resize(width, height);
  control->show();
  control->SetClientAddress(agent.addressText.c_str());
  int32_t connected = -1;
  control->StartSessionWRet(&connected);
  if (connected != 0) {
    std::fprintf(stderr, "the view did not connect: %d\n", connected);
    std::exit(1);
  }
  return control;
}

}  // namespace zel::bench
