// The NT security of one session: the contexts that session request 8
// establishes, and the sealing of the view link with them (context 1 seals
// what the console sends, context 2 unseals what it receives).
//
// Threads: the main thread authenticates and seals; the view thread unseals.
// A context in use keeps living while authentication replaces it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "proxy/nt_authentication.h"
#include "proxy/view_protection.h"
#include "shared/records.h"

namespace zel::proxy {

class SessionSecurity : public BodySealer {
 public:
  // Runs the exchange with the record's credentials (an empty user name: the
  // account the proxy runs as). Its result: 0, 8 or -2.
  int32_t authenticate(const shared::CredentialsRecord& record, bool sealing,
                       const std::string& target, uint16_t& sequence,
                       const AgentExchange& exchange);

  State state() const override;
  std::optional<std::vector<uint8_t>> seal(std::span<const uint8_t> body) override;
  std::optional<std::vector<uint8_t>> unseal(std::span<const uint8_t> sealed) override;

 private:
  std::shared_ptr<security::NtlmContext> context(int index) const;

  mutable std::mutex mutex_;
  std::array<std::shared_ptr<security::NtlmContext>, kNtContextCount> contexts_;
  bool sealingAsked_ = false;
};

}  // namespace zel::proxy
