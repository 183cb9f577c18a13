#include "viewer/toolbar_float.h"

#include <QToolBar>

#include "viewer/dock_pane.h"
#include "viewer/pane_placement.h"

namespace zel::viewer {

void restoreToolbarPlace(QToolBar& toolbar) {
  const ToolbarPlacement placement = loadToolbarPlacement(desktopSize());
  if (placement.docked) return;
  // A floating toolbar is a frameless tool window that keeps its place in
  // the frame's layout (where the layout skips it), as the frame's own
  // restore of a floated toolbar leaves it; the operator can drag it back.
  const bool shown = !toolbar.isHidden();
  toolbar.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  toolbar.move(placement.x, placement.y);
  toolbar.adjustSize();
  if (shown) toolbar.show();
}

}  // namespace zel::viewer
