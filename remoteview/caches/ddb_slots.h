// Device bitmaps of the DDB cache as drawing orders use them.
#pragma once

#include <memory>

#include "gdi/surface.h"

namespace zel::remoteview {

class ViewSession;

// Makes the slot's bitmap match the current translation table, rebuilding
// it from kept rows when needed. False when it cannot; the caller then skips
// its drawing. Slots outside the cache need nothing.
bool prepareDdb(ViewSession& session, int slot);

// The bitmap of a DDB slot after prepareDdb, or null.
std::shared_ptr<gdi::Surface> ddbBitmap(ViewSession& session, int slot);

}  // namespace zel::remoteview
