// The agent's side of NT authentication: it accepts the console's NTLM
// contexts 0, 1 and 2 with a real acceptor (its users come from the file
// NTLM_USER_FILE names), answers the token chunks (0, 5) and the answer
// fetches (0, 6), and seals the view link when the console asked for sealing:
// context 1 unseals what the console sends, context 2 seals what the agent
// sends.
//
// Threads: requests come from the request-link thread, sealing from the view
// link's threads; everything is guarded by one mutex and a context in use
// lives on while a new handshake replaces it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/security/ntlm.h"
#include "refagent/agent_view_link.h"

namespace zel::refagent {

struct NtlmSeen {
  uint32_t chunks = 0;
  uint32_t fetches = 0;
  uint32_t completed = 0;  // contexts established
  uint16_t lastContextNumber = 0;
  std::string user;  // of the last established context
};

class AgentNtlm : public AgentSealer {
 public:
  // The answer to a token chunk or answer fetch request.
  std::vector<uint8_t> answer(const std::vector<uint8_t>& request);

  // The largest chunk of an answer token per fetch reply.
  void setAnswerChunk(size_t bytes);
  // Told whether the console's account was accepted, each time a handshake
  // ends (true once context 2 is established).
  void setVerdictListener(std::function<void(bool accepted)> listener);
  NtlmSeen seen() const;

  bool sealing() const override;
  std::optional<std::vector<uint8_t>> seal(std::span<const uint8_t> body) override;
  std::optional<std::vector<uint8_t>> unseal(std::span<const uint8_t> sealed) override;

 private:
  struct Context {
    std::vector<uint8_t> incoming;
    std::vector<uint8_t> answer;
    std::unique_ptr<security::NtlmContext> pending;
    std::shared_ptr<security::NtlmContext> established;
    bool sealingAsked = false;
  };
  std::vector<uint8_t> answerChunk(const std::vector<uint8_t>& request);
  std::vector<uint8_t> answerFetch(const std::vector<uint8_t>& request);
  std::shared_ptr<security::NtlmContext> sealingContext(int index) const;

  mutable std::mutex mutex_;
  std::shared_ptr<security::NtlmCredentials> credentials_;
  std::function<void(bool)> verdict_;
  std::array<Context, 3> contexts_;
  size_t answerChunk_ = 488;
  uint16_t sequence_ = 0x3C00;
  NtlmSeen seen_;
};

}  // namespace zel::refagent
