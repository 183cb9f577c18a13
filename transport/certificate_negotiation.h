// The steps of the negotiation that certificate security takes, and the
// wrapping of the requests of a session whose security type is 4.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "transport/certificate_security.h"
#include "transport/session_channel.h"
#include "transport/zellink.h"

namespace zel::transport {

// The agent wants type 4 (its authority named by `authority`): initialises
// certificate security, logs where the agent's certificate came from,
// keeps that text as the session's security string and builds the
// certificate request's block (it goes into the request from byte 4). The
// session's security type becomes 4 and its slot 0. Nothing when
// certificate security cannot be had in this process.
std::optional<std::vector<uint8_t>> certificateRequest(SessionChannel& handle,
                                                       std::string_view authority);

// The agent accepted with type 4: checks the block of its reply (from offset
// 10) and sets the session's slot. On failure the session keeps no slot.
Acceptance acceptCertificate(SessionChannel& handle, std::span<const uint8_t> reply);

// The wrapped form of a request of the session `area`, or the plain reply of
// a wrapped reply; nothing when it cannot be made or does not verify.
std::optional<std::vector<uint8_t>> wrapRequest(const shared::SessionArea& area,
                                                std::span<const uint8_t> plain);
std::optional<std::vector<uint8_t>> unwrapReply(std::span<const uint8_t> reply);

// InitializeSecurity's reports: each text formatted into a 256-byte block
// from the process heap and posted to `window`, which frees it.
void initializeForWindow(ZelMessageWindow* window);

}  // namespace zel::transport
