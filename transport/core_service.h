// The core-service path of a connect: when the agent refuses the console,
// the management core server is asked (through the core service client
// library, loaded by name on first need and kept) to authorise the session;
// with the secret it issues as this process's session key, the channel is
// opened afresh and connected again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/records.h"

namespace zel::transport {

class LinkState;
class SessionChannel;
struct ConnectContext;

inline constexpr uint32_t kCoreSettleMs = 2500;
inline constexpr int kCoreReconnects = 4;
inline constexpr uint32_t kCoreReconnectPauseMs = 500;

struct CoreAnswer {
  int32_t result = -1;  // the library's result; -1 when it or its export is missing
  std::string secret;   // UTF-8, when result is 0
};

// Calls the core service client for the agent at `address`.
CoreAnswer askCoreService(std::string_view coreServer, std::string_view address,
                          const shared::CredentialsRecord& credentials);

// The session key text for a secret: at most 256 bytes, cut at a character.
std::string sessionKeyText(std::string_view secret);

// The whole path for a connect that failed with -1: the result of the last
// connect it ran, or -1 when it could not run one.
int32_t connectThroughCoreService(LinkState& link, SessionChannel& handle, ConnectContext& context);

}  // namespace zel::transport
