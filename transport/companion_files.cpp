#include "transport/companion_files.h"

#include <cstdlib>

#include "platform/modules/module_directory.h"

namespace zel::transport {

namespace {

// Anchors the lookup of this library's directory.
const int kModuleAnchor = 0;

}  // namespace

std::filesystem::path companionDirectory() {
  const char* overridden = std::getenv("ZEL_LINK_COMPANION_DIR");
  if (overridden != nullptr && *overridden != '\0') return overridden;
  return modules::moduleDirectory(&kModuleAnchor);
}

}  // namespace zel::transport
