// The agent's RC4 for sessions of security type 6, from the system's crypto
// library: one state per direction, keyed from the session key text padded
// with zero bytes to 256 bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zel::refagent {

class AgentCipher {
 public:
  explicit AgentCipher(const std::string& sessionKey);
  ~AgentCipher();
  AgentCipher(const AgentCipher&) = delete;
  AgentCipher& operator=(const AgentCipher&) = delete;

  void apply(std::span<uint8_t> bytes);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zel::refagent
