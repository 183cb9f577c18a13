/*
 * Reads the core service client's settings from the local machine's registry. It starts from
 * GateSettings' defaults, so a value that is missing or unreadable keeps its default. The two
 * time-outs are range-checked, while the CA file and the legacy TLS list are taken as they stand.
 */
#include "coreclient/gate_settings.h"

#include <strings.h>

#include "platform/registry/registry.h"

namespace zel::coreclient {

namespace {

using registry::Hive;

std::chrono::milliseconds timeoutOf(std::string_view name, std::chrono::milliseconds fallback) {
  const std::optional<uint32_t> value =
      registry::readNumber(Hive::kLocalMachine, kSettingsKey, name);
  // A stored 50 or 700000 keeps the fallback; 100 and 600000 themselves are accepted.
  if (!value || *value < 100 || *value > 600000) return fallback;
  return std::chrono::milliseconds(*value);
}

}  // namespace

bool GateSettings::legacyTlsAllowed(std::string_view host) const {
  for (const std::string& server : legacyTlsServers) {
    // Whole names only, compared without case: "CORE" matches "core", but "core" does not match
    // "core.lab".
    if (server.size() == host.size() &&
        ::strncasecmp(server.data(), host.data(), host.size()) == 0) {
      return true;
    }
  }
  return false;
}

GateSettings readGateSettings() {
  GateSettings settings;
  settings.connectTimeout = timeoutOf("Connect Timeout", settings.connectTimeout);
  settings.answerTimeout = timeoutOf("Answer Timeout", settings.answerTimeout);
  settings.caFile =
      registry::readText(Hive::kLocalMachine, kSettingsKey, "CA File").value_or(std::string());
  settings.legacyTlsServers =
      registry::readMultiText(Hive::kLocalMachine, kSettingsKey, "Legacy TLS Servers")
          .value_or(std::vector<std::string>{});
  return settings;
}

}  // namespace zel::coreclient
