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

// The widget a caller passed as its window, or null when it passed none or
// its window is gone meanwhile (a connect that outlived its tool). Only on
// the QApplication's thread, where widgets are deleted.
QWidget* ownerWidget(void* owner);

// True when the caller passed a window that no longer exists: nobody is
// there to answer a dialog for it.
bool ownerGone(void* owner);

}  // namespace zel::transport::dialogs
