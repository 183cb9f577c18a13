#include "viewer/scale_memory.h"

#include <algorithm>
#include <cctype>

#include "platform/registry/batch.h"
#include "remoteview/surface/view_scale.h"
#include "viewer/container_settings.h"

namespace zel::viewer {
namespace {

std::string keyPath() {
  return std::string(kContainerKey) + "\\Scale";
}

std::string valueName(std::string_view address) {
  std::string name(address);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return name;
}

}  // namespace

uint32_t loadScaleMode(std::string_view address) {
  if (address.empty()) return kDefaultScaleMode;
  const uint32_t mode =
      readContainerNumber(keyPath(), valueName(address)).value_or(kDefaultScaleMode);
  return remoteview::knownScaleMode(int32_t(mode)) ? mode : kDefaultScaleMode;
}

registry::Status saveScaleMode(std::string_view address, uint32_t mode) {
  registry::Batch batch(registry::Hive::kLocalMachine);
  batch.writeNumber(keyPath(), valueName(address), mode);
  return batch.commit();
}

}  // namespace zel::viewer
