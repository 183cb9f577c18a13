// One call of the web method: connect to the core server, send the request,
// authenticate with NTLM when the server answers 401 (negotiate, the
// server's challenge, authenticate, all on one kept-alive connection), and
// read the result and the secret from the answer. Every failure gives
// kCallFailed with the reason in `failure`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "coreclient/gate_settings.h"

namespace zel::coreclient {

inline constexpr int32_t kCallFailed = -10;

// Empty texts: the calling user's own account. Otherwise the given account;
// a user name "DOMAIN\user" names its domain when `domain` is empty.
struct CallCredentials {
  std::string user;
  std::string password;
  std::string domain;
};

struct CallOutcome {
  int32_t result = kCallFailed;
  bool answered = false;  // the service's answer was read; `secret` is its
  std::string secret;     // UTF-8
  std::string failure;    // why the call did not complete
};

CallOutcome callCoreService(std::string_view coreServer, std::string_view target,
                            const CallCredentials& credentials, const GateSettings& settings);

}  // namespace zel::coreclient
