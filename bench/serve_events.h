// Runs the Qt event loop of a benchmark for a while.
#pragma once

#include <QApplication>
#include <QElapsedTimer>

namespace zel::bench {

inline void serveEvents(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms)
    QApplication::processEvents(QEventLoop::AllEvents, 2);
}

}  // namespace zel::bench
