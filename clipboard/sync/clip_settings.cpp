/*
 * Reads the two clipboard settings from the viewer's key under the local machine hive, with
 * defaults.
 */
#include "clipboard/sync/clip_settings.h"

#include "platform/registry/registry.h"
#include "remoteview/control/viewer_registry.h"

namespace zel::clipboard {

uint32_t transferLimit() {
  const auto v = registry::readNumber(registry::Hive::kLocalMachine, remoteview::kViewerKey,
                                      kTransferLimitValue);
  // A missing value or a zero gives the default limit.
  return v && *v > 0 ? *v : kDefaultTransferLimit;
}

bool primarySelectionSynced() {
  // A missing value counts as off.
  return registry::readNumber(registry::Hive::kLocalMachine, remoteview::kViewerKey,
                              kPrimarySelectionValue)
             .value_or(0) != 0;
}

}  // namespace zel::clipboard
