// The reference agent for benchmarks: on a loopback address other than
// 127.0.0.1, on a free pair of four-digit ports (request port and view port)
// found at run time, since address texts carry ports of four digits. Give it
// an address whose last part is 0: address texts of that form keep their
// port.
#pragma once

#include <unistd.h>

#include <functional>
#include <memory>
#include <random>
#include <string>

#include "refagent/reference_agent.h"

namespace zel::bench {

struct BenchAgent {
  std::unique_ptr<refagent::ReferenceAgent> agent;
  std::string addressText;  // "address:port"
};

// `adjust` changes the agent's options other than its address and port.
inline BenchAgent startBenchAgent(const std::string& address,
                                  const refagent::AgentProfile& profile = {},
                                  const std::function<void(refagent::AgentOptions&)>& adjust = {}) {
  std::mt19937 random(static_cast<unsigned>(getpid()));
  std::uniform_int_distribution<int> ports(2000, 9990);
  for (int attempt = 0; attempt < 64; ++attempt) {
    refagent::AgentOptions options;
    options.address = address;
    options.port = static_cast<uint16_t>(ports(random));
    options.profile = profile;
    if (adjust) adjust(options);
    auto agent = std::make_unique<refagent::ReferenceAgent>(options);
    if (agent->start()) {
      return {std::move(agent), address + ":" + std::to_string(options.port)};
    }
  }
  return {};
}

}  // namespace zel::bench
