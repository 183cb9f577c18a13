// A message posted to the frame: the Qt form of a posted window message,
// handled on the frame's thread in posting order.
#pragma once

#include <QEvent>
#include <cstdint>

namespace zel::viewer {

class FrameEvent final : public QEvent {
 public:
  // The message number of a posted command (its id in wParam, its parameter
  // in lParam).
  static constexpr int kCommand = 0x111;

  FrameEvent(int message, uintptr_t wParam, intptr_t lParam)
      : QEvent(eventType()), message_(message), wParam_(wParam), lParam_(lParam) {}

  static QEvent::Type eventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }

  int message() const { return message_; }
  uintptr_t wParam() const { return wParam_; }
  intptr_t lParam() const { return lParam_; }

 private:
  int message_;
  uintptr_t wParam_;
  intptr_t lParam_;
};

}  // namespace zel::viewer
