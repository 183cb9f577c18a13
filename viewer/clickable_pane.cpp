#include "viewer/clickable_pane.h"

#include <QMouseEvent>

namespace zel::viewer {

ClickablePane::ClickablePane(QWidget* parent) : QLabel(parent) {}

void ClickablePane::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

// A press and release of the left button inside the pane is a click; a
// release after the pointer left the pane is none.
void ClickablePane::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (click) emit clicked();
}

}  // namespace zel::viewer
