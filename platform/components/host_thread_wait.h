// A control's wait on the host's user-interface thread for one of its own
// threads: the thread may itself be waiting for that user-interface thread
// (the transport shows its dialogs there), so the wait serves the thread's
// events while it waits. Header-only; the control links Qt.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <functional>

namespace zel::components {

// Waits until `done` answers true or `timeout` has passed; true when done.
// On the application's thread `done` is asked again after every event and at
// least every 50 ms; on any other thread `blockingWait(timeout)` waits
// instead (it answers as `done` would at its end).
inline bool waitServingHostEvents(
    const std::function<bool()>& done,
    const std::function<bool(std::chrono::milliseconds)>& blockingWait,
    std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  QCoreApplication* application = QCoreApplication::instance();
  const bool hostThread =
      application != nullptr && QThread::currentThread() == application->thread();
  if (!hostThread) return blockingWait(timeout);
  QTimer wake;
  wake.start(50);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                    QEventLoop::ExcludeUserInputEvents);
  }
  return true;
}

}  // namespace zel::components
