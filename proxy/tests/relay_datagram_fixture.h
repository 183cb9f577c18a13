// What the tests of the datagram view link through the real proxy share: an
// agent that answers only on UDP, the proxy's retransmission period
// shortened to 300 ms, and the tool frames and numbered payloads they send.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "proxy/tests/relay_fixture.h"

namespace zel::proxy::testing {

// A tool frame: 11, u16 length, channel, payload.
inline std::vector<uint8_t> toolFrame(uint8_t channel, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> body = {11, 0, 0, channel};
  body.insert(body.end(), payload.begin(), payload.end());
  body[1] = static_cast<uint8_t>(body.size());
  body[2] = static_cast<uint8_t>(body.size() >> 8);
  return body;
}

// What the console reads of a message the agent sent to `channel`: 0xBD,
// u16 length, channel, payload.
inline std::vector<uint8_t> routedBody(uint8_t channel, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> body = toolFrame(channel, payload);
  body[0] = 0xBD;
  return body;
}

// `size` bytes that tell message `index` apart from its neighbours.
inline std::vector<uint8_t> numberedPayload(int index, size_t size) {
  std::vector<uint8_t> payload(size);
  for (size_t i = 0; i < size; ++i)
    payload[i] = static_cast<uint8_t>(index * 7 + i);
  return payload;
}

class UdpRelayFixture : public RelayFixture {
 protected:
  void configureAgent(refagent::AgentOptions& options) const override {
    options.tcp = false;
    options.udp = true;
  }
  std::vector<std::pair<std::string, std::string>> environment() const override {
    auto variables = shortTimings();
    variables.push_back({"ZEL_RELAY_DATAGRAM_RESEND_MS", "300"});
    return variables;
  }
};

}  // namespace zel::proxy::testing
