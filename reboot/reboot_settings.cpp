#include "reboot/reboot_settings.h"

#include <algorithm>
#include <optional>

#include "platform/registry/registry.h"
#include "platform/texts/utf8.h"
#include "reboot/reboot_timeout.h"
#include "reboot/reboot_wire.h"

namespace zel::reboot {

namespace {

using registry::Hive;

// A value's bytes as text up to the first NUL, whatever its type, cut to
// `limit` characters.
std::string textOf(std::string_view name, size_t limit) {
  const std::optional<registry::Value> value =
      registry::queryValue(Hive::kLocalMachine, kRebootKey, name);
  if (!value) return {};
  const auto end = std::find(value->data.begin(), value->data.end(), uint8_t{0});
  const std::string text(value->data.begin(), end);
  return std::string(texts::firstCharacters(text, limit));
}

}  // namespace

RebootSettings readRebootSettings() {
  RebootSettings settings;
  settings.timeoutText = textOf("TimeoutString", kTimeoutTextLimit);
  settings.prompt = textOf("Prompt", kPromptLimit);
  settings.save =
      registry::readNumber(Hive::kLocalMachine, kRebootKey, "Save Settings").value_or(0) == 1;
  return settings;
}

bool writeRebootSettings(const RebootSettings& settings) {
  const bool timeout =
      registry::writeText(Hive::kLocalMachine, kRebootKey, "TimeoutString",
                          texts::firstCharacters(settings.timeoutText, kTimeoutTextLimit)) ==
      registry::Status::kOk;
  const bool prompt = registry::writeText(Hive::kLocalMachine, kRebootKey, "Prompt",
                                          texts::firstCharacters(settings.prompt, kPromptLimit)) ==
                      registry::Status::kOk;
  const bool save = registry::writeNumber(Hive::kLocalMachine, kRebootKey, "Save Settings",
                                          settings.save ? 1 : 0) == registry::Status::kOk;
  return timeout && prompt && save;
}

}  // namespace zel::reboot
