// The agent's answers beyond the query: negotiation scenarios (busy for a
// while, accepted while busy, NT authentication with an account that needs
// credentials, any fixed result), the permission prompt of its user, and the
// code download of agents with a resident core. Built from the agent's side
// of each format. Thread-safe: every connection of the agent shares one.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "refagent/agent_answers.h"
#include "refagent/agent_ntlm.h"
#include "refagent/agent_profile.h"

namespace zel::refagent {

struct NegotiationScenario {
  // The first this many negotiations are answered "busy".
  int busyAnswers = 0;
  // The type the agent wants (profile.securityType) is 2 or 3 and the
  // console must authenticate with NTLM first: an offer of that type before
  // authentication is answered "use this type" once, then "credentials
  // required" until the account is authenticated.
  bool ntAccountRequired = false;
  // The account ("DOMAIN\\user") the NTLM exchange must establish; empty:
  // any account the agent's acceptor knows.
  std::string ntAccount;
  // The text that names the certificate authority (answers for type 4).
  std::string authorityText;
  // Every answer cut to this many bytes (a broken agent).
  std::optional<size_t> answerBytes;
};

struct PermissionScenario {
  // What the user answers to the first, second, ... prompt (the last entry
  // for every later one), and after how long (status 32 until then).
  std::vector<int32_t> answers{33};
  std::chrono::milliseconds delay{0};
  // The status polls get while the user has not answered (0 or 32).
  int32_t waitingStatus = 32;
};

struct CodeScenario {
  // The first this many chunk acknowledgements carry a wrong byte sum.
  int badSums = 0;
};

// What the services have seen.
struct ServiceCounters {
  uint32_t permissionPrompts = 0;
  uint32_t permissionPolls = 0;
  uint32_t permissionCancels = 0;
  std::string permissionProgram;    // of the last prompt
  std::string permissionArguments;  // of the last prompt
  uint32_t codeRequests = 0;
  std::vector<uint16_t> chunkNumbers;  // of every chunk request, in order
  std::vector<uint16_t> chunkOffsets;
  std::vector<uint8_t> lastBlock;  // the last block completed
  uint32_t codeDrops = 0;
  bool ntAuthenticated = false;
};

class AgentServices {
 public:
  void setNegotiationScenario(const NegotiationScenario& scenario);
  void setPermissionScenario(const PermissionScenario& scenario);
  void setCodeScenario(const CodeScenario& scenario);
  // The verdict of the agent's NTLM acceptor on the console's last exchange.
  void setNtAuthenticated(bool authenticated);

  // The negotiation answer under the scenario; `seen` as answerNegotiation,
  // `nt` what the agent's NTLM acceptor has established.
  std::vector<uint8_t> answerNegotiation(const AgentProfile& profile,
                                         const std::vector<uint8_t>& request, NegotiationSeen& seen,
                                         const NtlmSeen& nt = {});
  // Permission and code requests; nothing for any other request.
  std::optional<std::vector<uint8_t>> answerService(const std::vector<uint8_t>& request);

  // The code type held after downloads, or `reported` when none happened.
  uint8_t loadedCodeType(uint8_t reported) const;

  ServiceCounters counters() const;

 private:
  std::vector<uint8_t> answerPermission(const std::vector<uint8_t>& request);
  std::vector<uint8_t> answerCodeChunk(const std::vector<uint8_t>& request);

  mutable std::mutex mutex_;
  NegotiationScenario negotiation_;
  PermissionScenario permission_;
  CodeScenario code_;
  ServiceCounters counters_;
  int busyAnswered_ = 0;
  bool toldToUseNt_ = false;
  bool prompting_ = false;
  int32_t promptAnswer_ = 0;
  bool cancelled_ = false;
  std::chrono::steady_clock::time_point promptStart_{};
  int sumsSpoiled_ = 0;
  std::vector<uint8_t> block_;
  std::optional<uint8_t> loaded_;
};

}  // namespace zel::refagent
