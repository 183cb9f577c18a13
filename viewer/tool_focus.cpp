#include "viewer/tool_focus.h"

#include <QWidget>

namespace zel::viewer {

void focusTool(QWidget& tool) {
  QWidget* window = tool.window();
  if (window->isMinimized()) window->showNormal();
  window->raise();
  window->activateWindow();
  tool.setFocus(Qt::OtherFocusReason);
}

}  // namespace zel::viewer
