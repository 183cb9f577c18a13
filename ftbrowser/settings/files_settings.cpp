#include "ftbrowser/settings/files_settings.h"

#include <algorithm>

#include "ftengine/zelcopy.h"
#include "platform/registry/registry.h"

namespace zel::ftbrowser {

namespace {

// Longer than this the milliseconds would not fit the engine's 32 bits.
constexpr uint32_t kLongestTimeoutSeconds = 0xFFFFFFFFu / 1000u;
constexpr size_t kRememberedMost = 10;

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

std::vector<std::string> withEntryOnTop(std::vector<std::string> list, const std::string& entry) {
  auto found = std::find(list.begin(), list.end(), entry);
  if (found != list.end()) {
    list.erase(found);
  } else if (list.size() >= kRememberedMost) {
    list.resize(kRememberedMost - 1);
  }
  list.insert(list.begin(), entry);
  return list;
}

std::vector<std::string> rememberEntry(std::string_view name, const std::string& entry) {
  std::vector<std::string> list = withEntryOnTop(loadList(name), entry);
  registry::writeMultiText(registry::Hive::kLocalMachine, kFilesKey, name, list);
  return list;
}

bool saveFilesOptions(uint32_t options) {
  return registry::writeNumber(registry::Hive::kLocalMachine, kFilesKey, "Settings", options) ==
         registry::Status::kOk;
}

}  // namespace zel::ftbrowser
