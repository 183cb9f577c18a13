// Gives a tool's window the keyboard focus when the tool is activated (by
// another process, a menu or a toolbar button): the window that holds it (the
// frame or a floating pane) is restored when minimised, raised and made the
// active window, so that the focus is really the tool's and typing reaches it.
#pragma once

class QWidget;

namespace zel::viewer {

void focusTool(QWidget& tool);

}  // namespace zel::viewer
