// NetWare directory security: the console reads the access rights list of
// the agent's NetWare object (in a server's bindery, or in the directory)
// with the NetWare client libraries, checks that its own NetWare identity is
// on it, asks for a password when the list demands one, and derives the
// session's rights and user-security flags.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "transport/netware_client.h"

namespace zel::transport {

namespace netware_result {
inline constexpr int32_t kServerUnreachable = -5;
inline constexpr int32_t kNotConfigured = -6;
inline constexpr int32_t kInsufficientRights = -7;
inline constexpr int32_t kListCorrupt = -8;
inline constexpr int32_t kBadPassword = -9;
inline constexpr int32_t kLibrariesMissing = -10;
inline constexpr int32_t kDirectoryUnreadable = -11;
inline constexpr int32_t kTemplateMissing = -13;
inline constexpr int32_t kNoUser = -14;
}  // namespace netware_result

inline constexpr uint32_t kNetWareAllRights = 0xFF;
inline constexpr uint8_t kNetWarePasswordRequired = 0x08;
inline constexpr uint32_t kNetWareObjectIdAt = 2;
inline constexpr uint32_t kNetWareNameAt = 6;
inline constexpr uint32_t kNoUserObject = 0;
inline constexpr uint32_t kConsoleOperatorObject = 0xFFFFFFFE;

struct NetWareOutcome {
  int32_t result = netware_result::kNotConfigured;
  std::optional<uint32_t> rights;       // set when the result stores rights
  std::optional<uint8_t> userSecurity;  // set when it stores flags
  std::string objectName;               // for the texts that name them
  std::string serverName;               // server, or tree in directory mode
  std::string securityString;           // on success
};

// Asks the operator for the password of `user` on `server` (or tree);
// nothing for Cancel.
using NetWarePasswordPrompt =
    std::function<std::optional<std::string>(std::string_view user, std::string_view server)>;

// Evaluates the agent's identity block (100 bytes). `client` null: the
// libraries are missing. `directory`: the agent is in a directory tree.
NetWareOutcome evaluateNetWare(const NetWareClient* client, std::span<const uint8_t> identity,
                               bool directory, const NetWarePasswordPrompt& prompt);

}  // namespace zel::transport
