// The offscreen copy of the remote screen.
#pragma once

#include <cstdint>

namespace zel::remoteview {

class ViewSession;

// (Re)creates the offscreen bitmap at the remote size, filled with white, in
// a memory device context holding the session palette. When offscreen drawing
// is disabled nothing is made; when the bitmap cannot be made, offscreen
// drawing is disabled for the session. A remote size still unknown (0) makes
// no bitmap yet.
void createOffscreenBitmap(ViewSession& session);

}  // namespace zel::remoteview
