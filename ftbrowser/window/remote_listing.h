// A whole listing of one remote path, collected on the calling thread (a
// worker's): the copy jobs' walks and look-ups of a single item.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ftbrowser/connection/connection.h"
#include "ftbrowser/window/item_id.h"

namespace zel::ftbrowser::window {

struct RemoteListing {
  int32_t result = 0;
  std::vector<RemoteItem> items;
};

// FTEnum of `path` in `mode` (0 everything, 1 folders, 2 files, 3 the file
// itself, 4 the folder itself).
RemoteListing listRemote(CConnection& connection, const std::string& path, int32_t mode);

}  // namespace zel::ftbrowser::window
