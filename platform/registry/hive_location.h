// Where each hive's file lives.
//
// ZEL_REGISTRY_DIR, when set, names one directory for all hives. Otherwise
// HKLM and HKCR live in /var/lib/zel/registry, and HKCU in
// ${XDG_CONFIG_HOME:-$HOME/.config}/zel/registry. The location is looked up
// on every call, so a process (a test) may point it elsewhere at any time.
//
// The user's overlay of HKLM ("HKLM-overlay.hive") lives beside HKCU: it
// takes the HKLM writes that the machine's hive refuses this user.
// ZEL_REGISTRY_USER_DIR, when set, names the directory of both (tests set it
// to play an operator who is not root).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "platform/registry/hive.h"

namespace zel::registry {

struct HiveLocation {
  std::filesystem::path file;  // for example /var/lib/zel/registry/HKLM.hive
  mode_t directoryMode;        // for directories created on the first write
  mode_t fileMode;             // for a hive file created on the first write
};

// nullopt when there is no place for the hive (HKCU without a home directory).
std::optional<HiveLocation> locateHive(Hive hive);

// The user's overlay of HKLM; nullopt without a home directory.
std::optional<HiveLocation> locateMachineOverlay();

}  // namespace zel::registry
