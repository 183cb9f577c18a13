/*
 * Reads three settings from the local machine's registry afresh on every call, with nothing
 * cached: a permission timeout capped at kMaxPermissionSeconds, a retry count of at least one that
 * is written back as kDefaultStatusRetries when missing, and a core server name looked up under
 * two keys in turn.
 */
#include "transport/link_settings.h"

#include <algorithm>
#include <optional>

#include "platform/registry/registry.h"
#include "platform/texts/utf8.h"

namespace zel::transport {

using registry::Hive;

uint32_t permissionTimeOutSeconds() {
  const std::optional<uint32_t> value =
      registry::readNumber(Hive::kLocalMachine, kTimeOutKey, kPermissionTimeOutValue);
  // A missing value gives 45, a stored 120 also gives 45, and a stored 30 stays 30.
  return std::min(value.value_or(kMaxPermissionSeconds), kMaxPermissionSeconds);
}

uint32_t statusRetries() {
  const std::optional<uint32_t> value =
      registry::readNumber(Hive::kLocalMachine, kRemoteExecuteKey, kStatusRetriesValue);
  if (!value) {
    // A value of another type is left as it is; only a missing one is added.
    if (registry::queryValue(Hive::kLocalMachine, kRemoteExecuteKey, kStatusRetriesValue)) {
      return kDefaultStatusRetries;
    }
    registry::writeNumber(Hive::kLocalMachine, kRemoteExecuteKey, kStatusRetriesValue,
                          kDefaultStatusRetries);
    return kDefaultStatusRetries;
  }
  // No poll without at least one try.
  return std::max<uint32_t>(*value, 1);
}

std::optional<std::string> configuredCoreServer() {
  // The first key holding a readable text wins, even when that text is empty.
  for (const char* key : {kCoreServerKey, kContainerKey}) {
    if (std::optional<std::string> name =
            registry::readText(Hive::kLocalMachine, key, kCoreServerValue)) {
      return std::string(texts::truncateUtf8(*name, kCoreServerLimit - 1));
    }
  }
  return std::nullopt;
}

std::string coreServerName() {
  return configuredCoreServer().value_or(std::string());
}

}  // namespace zel::transport
