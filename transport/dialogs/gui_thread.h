// The dialogs run on the thread of the process's QApplication, whichever
// thread asks for them.
#pragma once

#include <functional>

class QWidget;

namespace zel::transport::dialogs {

// True when the process has a QApplication (widgets can be shown).
bool guiAvailable();

// Runs `work` on the QApplication's thread and waits for it to finish.
void runOnGuiThread(const std::function<void()>& work);

// The widget a caller passed as its window; null stays null.
inline QWidget* ownerWidget(void* owner) {
  return static_cast<QWidget*>(owner);
}

}  // namespace zel::transport::dialogs
