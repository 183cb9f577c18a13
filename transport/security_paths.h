// The security schemes that negotiation enters besides none, the session
// key and certificate security (certificate_negotiation.h): NT
// authentication through the proxy, and NetWare directory security.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/records.h"
#include "shared/session_area.h"
#include "transport/session_channel.h"

namespace zel::transport {

// The session's security string (GetSecurityString), cut to fit.
void setSecurityString(shared::SessionArea& area, std::string_view text);

// NetWare directory security for an agent that granted type 5, whose
// user-security byte was `agentFlags`: 0 with the rights, flags and
// security string stored; -14 (no user logged on at the agent) with the
// session allowed all the same; otherwise a failure code, told to the
// operator in a message box owned by `owner`.
int32_t evaluateNetWareSecurity(SessionChannel& handle, void* owner, uint8_t agentFlags);

// Session request 8: the proxy authenticates to the agent with NTLM, with
// `credentials` or, when they are empty, the account it runs as. The proxy's
// result (0 done, 6 not supported, anything else failed); -1 when it did
// not answer.
int32_t authenticateNt(SessionChannel& handle, const shared::CredentialsRecord& credentials);

}  // namespace zel::transport
