#include "platform/system/write_whole.h"

#include <unistd.h>

#include <cerrno>

namespace zel::system {

bool writeWhole(int fd, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data = data.subspan(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace zel::system
