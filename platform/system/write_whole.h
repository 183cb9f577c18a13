// Writing a whole buffer to a file or pipe descriptor, whatever the number
// of write() calls it takes.
#pragma once

#include <cstdint>
#include <span>

namespace zel::system {

// Writes all of `data` to `fd`, again after a signal cuts a write short;
// false on an error (errno tells which) or when nothing more can be written.
bool writeWhole(int fd, std::span<const std::uint8_t> data);

}  // namespace zel::system
