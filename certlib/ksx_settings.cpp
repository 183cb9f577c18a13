/*
 * Turns an application name and a console code into registry key paths under kSettingsKey, and
 * reads the library's settings from the local-machine hive. Every lookup that takes a name first
 * checks it with plainName, so a name adds only one component to a key path or folder. A refused
 * name gives nothing rather than an error, and a file setting whose text is empty counts as unset.
 */
#include "certlib/ksx_settings.h"

#include "platform/registry/registry.h"

namespace zel::certlib {

namespace {

using registry::Hive;

// A name that stays one component of a key path or a folder.
bool plainName(std::string_view name) {
  // Refuses empty, ".", ".." and any name with a slash or backslash, so "APP\X" cannot name a key
  // below another application's key.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("\\/") == std::string_view::npos;
}

std::optional<std::filesystem::path> fileValue(const std::string& key, std::string_view value) {
  std::optional<std::string> text = registry::readText(Hive::kLocalMachine, key, value);
  // An absent value and an empty one both give nothing, so an empty value never becomes a path.
  if (!text || text->empty()) return std::nullopt;
  return std::filesystem::path(*text);
}

}  // namespace

std::string applicationKey(std::string_view application) {
  // "APP" gives kSettingsKey + "\APP"; the name is not checked here, so callers check it first.
  return std::string(kSettingsKey) + "\\" + std::string(application);
}

std::string credentialsKey(std::string_view application, std::string_view code) {
  return applicationKey(application) + "\\" + std::string(code);
}

bool applicationKnown(std::string_view application) {
  return plainName(application) &&
         registry::Key::open(Hive::kLocalMachine, applicationKey(application)).has_value();
}

std::optional<std::string> authorityName(std::string_view application) {
  if (!plainName(application)) return std::nullopt;
  return registry::readText(Hive::kLocalMachine, applicationKey(application), kAuthorityValue);
}

std::optional<std::filesystem::path> certificateFile(std::string_view application,
                                                     std::string_view code) {
  if (!plainName(application) || !plainName(code)) return std::nullopt;
  return fileValue(credentialsKey(application, code), kCertificateValue);
}

std::optional<std::filesystem::path> privateKeyFile(std::string_view application,
                                                    std::string_view code) {
  if (!plainName(application) || !plainName(code)) return std::nullopt;
  return fileValue(credentialsKey(application, code), kPrivateKeyValue);
}

std::optional<std::filesystem::path> databaseFolder(std::string_view name) {
  if (!plainName(name)) return std::nullopt;
  // The root comes from the Databases value on the settings key itself; a name such as "DB" then
  // gives <root>/DB.
  std::optional<std::filesystem::path> root = fileValue(std::string(kSettingsKey), kDatabasesValue);
  if (!root) return std::nullopt;
  return *root / std::string(name);
}

}  // namespace zel::certlib
