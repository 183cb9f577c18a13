// The security schemes that negotiation enters besides none, NT
// authentication and the session key: certificate-based security and
// NetWare directory security. Neither has its outside library on this
// console, so both answer as the schemes do when that library is missing.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/records.h"
#include "transport/session_channel.h"

namespace zel::transport {

// NetWare directory security for an agent that granted type 5: the client
// libraries are missing, which fails with -10 after telling the operator.
int32_t evaluateNetWareSecurity(SessionChannel& handle, void* owner);

// Sets up certificate security for an agent that wants type 4 and builds
// the certificate request; false (nothing built) while certificate security
// cannot be initialised in this process. The first attempt logs why.
bool buildCertificateRequest(SessionChannel& handle, std::string_view authority);

// Checks the certificate block of an agent that accepted with type 4; false
// when it does not verify (rights and flags are then left as they were).
bool verifyCertificateAcceptance(SessionChannel& handle);

// Session request 8: the proxy authenticates to the agent with NTLM, with
// `credentials` or, when they are empty, the account it runs as. The proxy's
// result (0 done, 6 not supported, anything else failed); -1 when it did
// not answer.
int32_t authenticateNt(SessionChannel& handle, const shared::CredentialsRecord& credentials);

}  // namespace zel::transport
