// The NT authentication exchange of session request 8: three NTLM security
// contexts (0, 1 and 2) established in turn with the agent over the request
// link, stopping at the first that does not end with result 0.
//
// For each context: the context step is called with the agent's last answer
// token (none at first); a step that fails ends with result 8. Its token goes
// to the agent in chunks; a chunk status of 0 marks the agent's side complete,
// 1 and 2 let it go on, any other status ends the context with result 0 (the
// agent's verdict reaches the console in its next negotiation answer). The
// agent's answer token is then fetched in chunks, and the round repeats while
// the agent has not reported completion. Context numbers carry 0x8000 when
// sealing is not asked for. A request that gets no valid reply, or a reply
// that does not hold together, ends the exchange with result 8.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/security/ntlm.h"

namespace zel::proxy {

namespace nt_result {
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kFailed = 8;
inline constexpr int32_t kNoCredentials = -2;
}  // namespace nt_result

inline constexpr int kNtContextCount = 3;

// One request to the agent and its reply; nothing when no valid reply came.
using AgentExchange =
    std::function<std::optional<std::vector<uint8_t>>(std::span<const uint8_t> request)>;

struct NtAuthenticationRequest {
  std::shared_ptr<security::NtlmCredentials> credentials;
  bool sealing = false;
  std::string target;
};

using NtContexts = std::array<std::unique_ptr<security::NtlmContext>, kNtContextCount>;

// Runs the exchange; `sequence` is the session's negotiation sequence value,
// sent with each chunk and replaced by each chunk reply's. `contexts` receives
// the established contexts. The result: 0, 8, or -2 without credentials.
int32_t runNtAuthentication(const NtAuthenticationRequest& request, uint16_t& sequence,
                            const AgentExchange& exchange, NtContexts& contexts);

}  // namespace zel::proxy
