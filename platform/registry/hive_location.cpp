/*
 * Works out where each hive's file and the user's overlay of HKLM live, and the modes for
 * directories and files a first write creates. The environment is read again on every call, so
 * changing a variable takes effect at the next lookup. userDirectory tries ZEL_REGISTRY_USER_DIR,
 * then ZEL_REGISTRY_DIR, then XDG_CONFIG_HOME, then the home directory. homeDirectory falls back
 * from HOME to the password database.
 */
#include "platform/registry/hive_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/registry/hive_tree.h"

namespace zel::registry {

namespace {

// A variable that is set to an absolute path.
std::optional<std::filesystem::path> absoluteFromEnvironment(const char* variable) {
  const char* value = std::getenv(variable);
  // Unset, empty and relative values all give nullopt, so HOME=home/me is ignored and the caller
  // goes on to its next choice.
  if (!value || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> homeDirectory() {
  if (auto home = absoluteFromEnvironment("HOME")) return home;
  // sysconf gives -1 when the system sets no limit; a 16384-byte buffer is used then.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A lookup error, a missing entry and a relative home directory are all treated as "no home".
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir || found->pw_dir[0] != '/') {
    return std::nullopt;
  }
  return std::filesystem::path(found->pw_dir);
}

// The directory of the user's hives (HKCU and the overlay of HKLM).
std::optional<std::filesystem::path> userDirectory() {
  if (auto chosen = absoluteFromEnvironment("ZEL_REGISTRY_USER_DIR")) return chosen;
  const char* shared = std::getenv("ZEL_REGISTRY_DIR");
  // Unlike the other variables, this one only has to be non-empty, so a relative value such as
  // "reg" gives a relative directory.
  if (shared && shared[0] != '\0') return std::filesystem::path(shared);
  std::optional<std::filesystem::path> config = absoluteFromEnvironment("XDG_CONFIG_HOME");
  if (!config) {
    std::optional<std::filesystem::path> home = homeDirectory();
    if (!home) return std::nullopt;
    config = *home / ".config";
  }
  return *config / "zel" / "registry";
}

}  // namespace

std::optional<HiveLocation> locateHive(Hive hive) {
  const std::string fileName = std::string(hiveShortName(hive)) + ".hive";
  const char* chosen = std::getenv("ZEL_REGISTRY_DIR");
  const bool oneDirectory = chosen && chosen[0] != '\0';
  // HKCU leaves the shared directory only when ZEL_REGISTRY_USER_DIR is set at all. If that
  // variable is relative, userDirectory skips it and falls back to ZEL_REGISTRY_DIR, so HKCU stays
  // in the shared directory but gets the private modes.
  if (hive == Hive::kCurrentUser && (!oneDirectory || std::getenv("ZEL_REGISTRY_USER_DIR"))) {
    std::optional<std::filesystem::path> directory = userDirectory();
    if (!directory) return std::nullopt;
    return HiveLocation{*directory / fileName, 0700, 0600};
  }
  if (oneDirectory) return HiveLocation{std::filesystem::path(chosen) / fileName, 0755, 0644};
  return HiveLocation{std::filesystem::path("/var/lib/zel/registry") / fileName, 0755, 0644};
}

std::optional<HiveLocation> locateMachineOverlay() {
  std::optional<std::filesystem::path> directory = userDirectory();
  if (!directory) return std::nullopt;
  // Always uses the user's directory and private modes, even when ZEL_REGISTRY_DIR puts the hives
  // together.
  return HiveLocation{*directory / "HKLM-overlay.hive", 0700, 0600};
}

}  // namespace zel::registry
