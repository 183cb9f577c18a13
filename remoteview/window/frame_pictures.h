// The window's own pictures: the 8 x 8 frame patterns (idle, active, and the
// four edges beyond which more of the remote screen lies), the 160 x 160
// background tile, and the drag and scroll cursors.
#pragma once

#include <QCursor>
#include <QImage>

namespace zel::remoteview {

enum class FramePattern {
  Idle = 201,
  Active = 202,
  Bottom = 207,
  Right = 208,
  Left = 209,
  Top = 210
};

const QImage& framePattern(FramePattern which);
const QImage& backgroundTile();

enum class WindowCursor {
  Drag = 203,
  ScrollUp = 216,
  ScrollLeft = 217,
  ScrollRight = 218,
  ScrollDown = 219
};
QCursor windowCursor(WindowCursor which);

}  // namespace zel::remoteview
