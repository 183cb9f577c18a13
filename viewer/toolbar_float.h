// The toolbar's saved place: docked (where the frame put it) or floating in
// a window of its own at the saved position on the desktop.
#pragma once

class QToolBar;

namespace zel::viewer {

// Floats the toolbar at its saved position when it was saved floating;
// leaves it docked otherwise. The toolbar must be in its frame already.
void restoreToolbarPlace(QToolBar& toolbar);

}  // namespace zel::viewer
