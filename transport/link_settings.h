// The registry values zellink reads: how long the agent's user has to answer
// a permission prompt, how often a status poll is tried, and the name of the
// management core server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zel::transport {

inline constexpr char kTimeOutKey[] = "SOFTWARE\\Omrex\\Korvane\\Remote Control\\TimeOut";
inline constexpr char kRemoteExecuteKey[] =
    "SOFTWARE\\Omrex\\Korvane\\Remote Control\\RemoteExecute";
inline constexpr char kCoreServerKey[] = "SOFTWARE\\Korvane\\Quillary";
inline constexpr char kContainerKey[] = "SOFTWARE\\Omrex\\Korvane\\Remote Control\\Container";
inline constexpr char kPermissionTimeOutValue[] = "Get Permission";
inline constexpr char kStatusRetriesValue[] = "Status Retries";
inline constexpr char kCoreServerValue[] = "CoreServer";

inline constexpr uint32_t kMaxPermissionSeconds = 45;
inline constexpr uint32_t kDefaultStatusRetries = 5;
inline constexpr size_t kCoreServerLimit = 256;

// "Get Permission": seconds the agent's user has to answer, at most 45 (the
// default when the value is missing; nothing is written).
uint32_t permissionTimeOutSeconds();

// "Status Retries": tries per status poll, at least 1. A missing value is
// written as 5 (creating the key when needed).
uint32_t statusRetries();

// "CoreServer" under the core server's own key, else under the viewer's
// key; cut to fit a 256-byte buffer with its terminator; empty when neither
// is set.
std::string coreServerName();
// The "CoreServer" value when one is set (an empty one names this machine);
// none when no core server is configured at all.
std::optional<std::string> configuredCoreServer();

}  // namespace zel::transport
