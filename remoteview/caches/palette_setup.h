// Session-wide colour and cache life cycle: the palette set-up run when a
// session starts drawing (and on a refresh with new colour settings), and
// the release of every cache.
#pragma once

namespace zel::remoteview {

class ViewSession;

// Reads the display description and builds the session palette: the system
// palette on a palette device (selected and realised in the session's device
// contexts), else the twenty static colours.
void setUpPalette(ViewSession& session);

// Frees every DIB and DDB slot, the transfers, the later families' objects
// and (on a palette device or with 256 or more colours) the translation
// tables. At the session's end also the offscreen bitmap and the logical
// palette.
void releaseAll(ViewSession& session, bool sessionEnd);

}  // namespace zel::remoteview
