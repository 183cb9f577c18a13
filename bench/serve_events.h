// The Qt side of the benchmarks that type into a window: running the event
// loop for a while, and the letters' key codes.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <cstdint>

namespace zel::bench {

// The letters' Linux key codes, A to Z in keyboard order, and what the
// window system adds to a Linux key code.
inline constexpr uint32_t kLetterCodes[] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                            49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
inline constexpr uint32_t kWindowSystemOffset = 8;

inline void serveEvents(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms)
    QApplication::processEvents(QEventLoop::AllEvents, 2);
}

}  // namespace zel::bench
