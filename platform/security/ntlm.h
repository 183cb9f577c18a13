// NTLM security contexts: the handshake that authenticates a user to a peer,
// and the sealing of messages with the context's keys. A narrow layer over
// GSSAPI with the NTLM mechanism.
//
// A context is an initiator (it authenticates, the console's side) or an
// acceptor (it checks the initiator, the agent's side). step() is called with
// the peer's last token (none the first time) until it reports completion.
// Sealed messages carry their 16-byte signature after the body (the order on
// the wire), although the mechanism puts it in front.
//
// Credentials name a user ("DOMAIN\user" with a password) or the account the
// process runs as; the mechanism reads that account, and an acceptor's users,
// from the file named by NTLM_USER_FILE (lines "DOMAIN:user:password").
//
// Threads: a context may be used by one thread at a time; distinct contexts,
// and credentials, may be used from several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel::security {

inline constexpr size_t kSignatureSize = 16;

enum class Role { kInitiator, kAcceptor };

class NtlmCredentials {
 public:
  // Credentials of `user` (with `domain` when not empty) and `password`, or
  // with an empty `user` those of the account the process runs as. Null, with
  // the reason in `error`, when none can be had.
  static std::shared_ptr<NtlmCredentials> acquire(Role role, std::string_view user,
                                                  std::string_view domain,
                                                  std::string_view password,
                                                  std::string* error = nullptr);
  ~NtlmCredentials();
  NtlmCredentials(const NtlmCredentials&) = delete;
  NtlmCredentials& operator=(const NtlmCredentials&) = delete;

  struct Handle;
  const Handle& handle() const { return *handle_; }

 private:
  explicit NtlmCredentials(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

// What an initiator asks for.
struct ContextRequest {
  bool confidentiality = false;  // sealing (with integrity)
  bool replayDetection = true;
  std::string target;  // "service@host"; not significant to NTLM
};

enum class StepStatus {
  kContinue,  // send the token and call again with the peer's answer
  kComplete,  // the context is established; a last token may still go out
  kFailed,
};

struct StepResult {
  StepStatus status = StepStatus::kFailed;
  std::vector<uint8_t> token;
  std::string error;  // for kFailed
};

class NtlmContext {
 public:
  static std::unique_ptr<NtlmContext> initiator(std::shared_ptr<NtlmCredentials> credentials,
                                                const ContextRequest& request);
  static std::unique_ptr<NtlmContext> acceptor(std::shared_ptr<NtlmCredentials> credentials);
  ~NtlmContext();
  NtlmContext(const NtlmContext&) = delete;
  NtlmContext& operator=(const NtlmContext&) = delete;

  // One round of the handshake with the peer's last token.
  StepResult step(std::span<const uint8_t> peerToken);
  bool complete() const { return complete_; }
  // The established context can seal (confidentiality was agreed).
  bool canSeal() const { return canSeal_; }
  // For an established acceptor: the authenticated user, "DOMAIN\user".
  std::string peerName() const;

  // The body encrypted, followed by its 16-byte signature.
  std::optional<std::vector<uint8_t>> seal(std::span<const uint8_t> body);
  // The body of a sealed message; nothing when the signature does not check
  // (a changed, replayed or foreign message).
  std::optional<std::vector<uint8_t>> unseal(std::span<const uint8_t> sealed);

 private:
  NtlmContext(Role role, std::shared_ptr<NtlmCredentials> credentials);

  struct State;
  Role role_;
  std::shared_ptr<NtlmCredentials> credentials_;
  std::unique_ptr<State> state_;
  bool complete_ = false;
  bool canSeal_ = false;
};

}  // namespace zel::security
