#include "transport/dialogs/gui_thread.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

namespace zel::transport::dialogs {

bool guiAvailable() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

QWidget* ownerWidget(void* owner) {
  if (owner == nullptr) return nullptr;
  // The address is compared, never followed, before it is known to live.
  for (QWidget* widget : QApplication::allWidgets()) {
    if (widget == owner) return widget;
  }
  return nullptr;
}

bool ownerGone(void* owner) {
  return owner != nullptr && ownerWidget(owner) == nullptr;
}

void runOnGuiThread(const std::function<void()>& work) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr || QThread::currentThread() == application->thread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(application, work, Qt::BlockingQueuedConnection);
}

}  // namespace zel::transport::dialogs
