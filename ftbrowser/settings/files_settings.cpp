#include "ftbrowser/settings/files_settings.h"

#include "ftengine/zelcopy.h"
#include "platform/registry/registry.h"

namespace zel::ftbrowser {

namespace {

// Longer than this the milliseconds would not fit the engine's 32 bits.
constexpr uint32_t kLongestTimeoutSeconds = 0xFFFFFFFFu / 1000u;

std::vector<std::string> loadList(std::string_view name) {
  return registry::readMultiText(registry::Hive::kLocalMachine, kFilesKey, name)
      .value_or(std::vector<std::string>{});
}

}  // namespace

int32_t FilesSettings::transferFlags() const {
  // Bits 0x04 and 0x08 become FTF_COMPRESS (2) and FTF_TEXT (4); text
  // conversion means nothing without packing.
  int32_t flags = static_cast<int32_t>(((options >> 2) & 3u) * 2u);
  if ((flags & FTF_COMPRESS) == 0) flags = 0;
  return flags;
}

FilesSettings loadFilesSettings() {
  FilesSettings settings;
  const auto timeout =
      registry::readNumber(registry::Hive::kLocalMachine, kFilesKey, "FileTransferTimeout");
  if (timeout && *timeout != 0 && *timeout <= kLongestTimeoutSeconds) {
    settings.replyTimeoutSeconds = *timeout;
  }
  settings.options =
      registry::readNumber(registry::Hive::kLocalMachine, kFilesKey, "Settings").value_or(0);
  return settings;
}

std::vector<std::string> loadRememberedAddresses() {
  return loadList("Addresses");
}

std::vector<std::string> loadRememberedApps() {
  return loadList("Apps");
}

}  // namespace zel::ftbrowser
