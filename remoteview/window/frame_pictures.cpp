#include "remoteview/window/frame_pictures.h"

#include <QBitmap>
#include <QPainter>
#include <QPixmap>
#include <array>
#include <cstdlib>

namespace zel::remoteview {
namespace {

// An 8 x 8 picture from rows of characters: '#' ink, anything else paper.
QImage pattern(const std::array<const char*, 8>& rows, QRgb ink, QRgb paper) {
  QImage image(8, 8, QImage::Format_RGB32);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x)
      image.setPixel(x, y, rows[size_t(y)][x] == '#' ? ink : paper);
  }
  return image;
}

QImage makePattern(FramePattern which) {
  const QRgb grey = qRgb(160, 160, 164), light = qRgb(212, 208, 200);
  const QRgb blue = qRgb(40, 80, 200), pale = qRgb(150, 180, 240);
  const QRgb amber = qRgb(240, 170, 30), dark = qRgb(60, 60, 70);
  switch (which) {
    case FramePattern::Idle:
      return pattern({"#...#...", "........", "..#...#.", "........", "#...#...", "........",
                      "..#...#.", "........"},
                     grey, light);
    case FramePattern::Active:
      return pattern({"##..##..", "##..##..", "..##..##", "..##..##", "##..##..", "##..##..",
                      "..##..##", "..##..##"},
                     blue, pale);
    case FramePattern::Left:
      return pattern({"...#....", "..#.....", ".#......", "#.......", "#.......", ".#......",
                      "..#.....", "...#...."},
                     amber, dark);
    case FramePattern::Right:
      return pattern({"....#...", ".....#..", "......#.", ".......#", ".......#", "......#.",
                      ".....#..", "....#..."},
                     amber, dark);
    case FramePattern::Top:
      return pattern({"...##...", "..#..#..", ".#....#.", "#......#", "........", "........",
                      "........", "........"},
                     amber, dark);
    case FramePattern::Bottom:
      return pattern({"........", "........", "........", "........", "#......#", ".#....#.",
                      "..#..#..", "...##..."},
                     amber, dark);
  }
  return {};
}

QImage makeTile() {
  // A quiet weave of two greys with a darker thread every 20 pixels.
  QImage tile(160, 160, QImage::Format_RGB32);
  for (int y = 0; y < 160; ++y) {
    for (int x = 0; x < 160; ++x) {
      const bool thread = (x % 20 == 0) || (y % 20 == 0);
      const bool weave = ((x / 4) + (y / 4)) % 2 == 0;
      tile.setPixel(x, y,
                    thread  ? qRgb(96, 104, 112)
                    : weave ? qRgb(120, 128, 136)
                            : qRgb(128, 136, 144));
    }
  }
  return tile;
}

// A 16 x 16 arrow pointing in one direction, black with a white outline.
QCursor arrowCursor(int dx, int dy) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  // Triangle head and shaft, drawn pointing up, then turned.
  p.translate(8, 8);
  p.rotate(dx > 0 ? 90 : dx < 0 ? -90 : dy > 0 ? 180 : 0);
  const QPoint head[3] = {QPoint(0, -7), QPoint(-6, -1), QPoint(6, -1)};
  p.setPen(Qt::white);
  p.setBrush(Qt::black);
  p.drawPolygon(head, 3);
  p.drawRect(-2, -1, 4, 7);
  p.end();
  return QCursor(QPixmap::fromImage(image), 8 + dx * 7, 8 + dy * 7);
}

}  // namespace

const QImage& framePattern(FramePattern which) {
  static const std::array<QImage, 6> patterns = {
      makePattern(FramePattern::Idle),   makePattern(FramePattern::Active),
      makePattern(FramePattern::Bottom), makePattern(FramePattern::Right),
      makePattern(FramePattern::Left),   makePattern(FramePattern::Top)};
  switch (which) {
    case FramePattern::Idle:
      return patterns[0];
    case FramePattern::Active:
      return patterns[1];
    case FramePattern::Bottom:
      return patterns[2];
    case FramePattern::Right:
      return patterns[3];
    case FramePattern::Left:
      return patterns[4];
    case FramePattern::Top:
      return patterns[5];
  }
  return patterns[0];
}

const QImage& backgroundTile() {
  static const QImage tile = makeTile();
  return tile;
}

QCursor windowCursor(WindowCursor which) {
  switch (which) {
    case WindowCursor::Drag:
      return QCursor(Qt::ClosedHandCursor);
    case WindowCursor::ScrollUp:
      return arrowCursor(0, -1);
    case WindowCursor::ScrollLeft:
      return arrowCursor(-1, 0);
    case WindowCursor::ScrollRight:
      return arrowCursor(1, 0);
    case WindowCursor::ScrollDown:
      return arrowCursor(0, 1);
  }
  return QCursor(Qt::ArrowCursor);
}

}  // namespace zel::remoteview
