#include "kbdfilter/event_fd.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace zel::kbd {

EventFd::EventFd() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

EventFd::~EventFd() {
  if (fd_ >= 0) ::close(fd_);
}

void EventFd::set() {
  const uint64_t one = 1;
  // A counter that is full is set already.
  [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
}

void EventFd::clear() {
  uint64_t value = 0;
  [[maybe_unused]] const ssize_t n = ::read(fd_, &value, sizeof value);
}

}  // namespace zel::kbd
