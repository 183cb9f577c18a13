// An eventfd as the driver's notification object: set makes it readable,
// clear reads it empty. The descriptor is the object's own.
#pragma once

#include "kbdfilter/keyboard_class.h"

namespace zel::kbd {

class EventFd final : public EventObject {
 public:
  // A new eventfd (valid() false when none could be made).
  EventFd();
  // Takes `fd`, received from another process.
  explicit EventFd(int fd) : fd_(fd) {}
  ~EventFd() override;
  EventFd(const EventFd&) = delete;
  EventFd& operator=(const EventFd&) = delete;

  void set() override;
  void clear() override;
  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace zel::kbd
