#include "proxy/session_security.h"

#include <cstring>

namespace zel::proxy {

namespace {

constexpr int kSealingContext = 1;
constexpr int kUnsealingContext = 2;

std::string fieldText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

// The account the proxy runs as, acquired at first need and kept; tried
// again while it cannot be had.
std::shared_ptr<security::NtlmCredentials> ownCredentials() {
  static std::mutex mutex;
  static std::shared_ptr<security::NtlmCredentials> credentials;
  std::lock_guard lock(mutex);
  if (!credentials)
    credentials = security::NtlmCredentials::acquire(security::Role::kInitiator, "", "", "");
  return credentials;
}

}  // namespace

int32_t SessionSecurity::authenticate(const shared::CredentialsRecord& record, bool sealing,
                                      const std::string& target, uint16_t& sequence,
                                      const AgentExchange& exchange) {
  std::string user = fieldText(record.userName, sizeof record.userName);
  NtAuthenticationRequest request;
  request.credentials = user.empty() ? ownCredentials()
                                     : security::NtlmCredentials::acquire(
                                           security::Role::kInitiator, user,
                                           fieldText(record.domain, sizeof record.domain),
                                           fieldText(record.password, sizeof record.password));
  request.sealing = sealing;
  request.target = target;
  NtContexts established;
  int32_t result = runNtAuthentication(request, sequence, exchange, established);
  std::lock_guard lock(mutex_);
  for (int i = 0; i < kNtContextCount; ++i)
    contexts_[i] = std::move(established[i]);
  sealingAsked_ = sealing;
  return result;
}

BodySealer::State SessionSecurity::state() const {
  std::shared_ptr<security::NtlmContext> sealing = context(kSealingContext);
  std::shared_ptr<security::NtlmContext> unsealing = context(kUnsealingContext);
  if (!sealing || !unsealing) return State::kNoContexts;
  std::lock_guard lock(mutex_);
  if (!sealingAsked_) return State::kWithoutSealing;
  // Asked for but not agreed: nothing may go out unprotected.
  return sealing->canSeal() && unsealing->canSeal() ? State::kSealing : State::kNoContexts;
}

std::shared_ptr<security::NtlmContext> SessionSecurity::context(int index) const {
  std::lock_guard lock(mutex_);
  return contexts_[index];
}

std::optional<std::vector<uint8_t>> SessionSecurity::seal(std::span<const uint8_t> body) {
  std::shared_ptr<security::NtlmContext> sealing = context(kSealingContext);
  if (!sealing) return std::nullopt;
  return sealing->seal(body);
}

std::optional<std::vector<uint8_t>> SessionSecurity::unseal(std::span<const uint8_t> sealed) {
  std::shared_ptr<security::NtlmContext> unsealing = context(kUnsealingContext);
  if (!unsealing) return std::nullopt;
  return unsealing->unseal(sealed);
}

}  // namespace zel::proxy
