#include "viewer/status_icons.h"

#include <QPainter>

namespace zel::viewer {

QPixmap connectionIcon(bool connected) {
  QPixmap pixmap(17, 17);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  if (connected) {
    painter.setPen(QPen(QColor(0, 100, 0), 1));
    painter.setBrush(QColor(40, 180, 60));
  } else {
    painter.setPen(QPen(QColor(128, 128, 128), 2));
    painter.setBrush(Qt::NoBrush);
  }
  painter.drawEllipse(QRectF(2.5, 2.5, 12, 12));
  return pixmap;
}

}  // namespace zel::viewer
