#include "ftengine/exports/fault_guard.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace zel::ftengine::guard {

namespace {

// Copies size bytes from address into scratch through the kernel. Where the
// system refuses the probe itself (an old kernel or a sandbox), the memory
// is taken as readable.
bool probeRead(const void* address, void* scratch, std::size_t size) {
  iovec local{scratch, size};
  iovec remote{const_cast<void*>(address), size};
  const ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  if (n < 0 && (errno == ENOSYS || errno == EPERM)) {
    std::memcpy(scratch, address, size);
    return true;
  }
  return n == static_cast<ssize_t>(size);
}

std::size_t pageSize() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

bool readable(const void* address, std::size_t size) {
  if (size == 0) return true;
  if (address == nullptr) return false;
  // Memory is readable a page at a time, so one byte of every page touched
  // (and the last byte) tells; one call probes up to kProbes pages.
  constexpr std::size_t kProbes = 256;
  const std::size_t page = pageSize();
  const auto first = reinterpret_cast<std::uintptr_t>(address);
  const std::uintptr_t last = first + size - 1;
  if (last < first) return false;
  std::uint8_t scratch[kProbes];
  iovec remote[kProbes];
  std::uintptr_t at = first;
  bool done = false;
  while (!done) {
    std::size_t count = 0;
    while (count < kProbes && !done) {
      remote[count++] = iovec{reinterpret_cast<void*>(at), 1};
      done = at == last;
      const std::uintptr_t nextPage = (at / page + 1) * page;
      at = nextPage > last ? last : nextPage;
    }
    iovec local{scratch, count};
    const ssize_t n = process_vm_readv(getpid(), &local, 1, remote, count, 0);
    if (n < 0 && (errno == ENOSYS || errno == EPERM)) return true;
    if (n != static_cast<ssize_t>(count)) return false;
  }
  return true;
}

bool writable(void* address, std::size_t size) {
  if (size == 0) return true;
  if (address == nullptr) return false;
  std::vector<std::uint8_t> scratch(size);
  if (!probeRead(address, scratch.data(), size)) return false;
  // Writes the bytes just read back over themselves.
  iovec local{scratch.data(), size};
  iovec remote{address, size};
  const ssize_t n = process_vm_writev(getpid(), &local, 1, &remote, 1, 0);
  if (n < 0 && (errno == ENOSYS || errno == EPERM)) return true;
  return n == static_cast<ssize_t>(size);
}

Text readText(const char* address, std::size_t maxLength) {
  Text t;
  if (address == nullptr) return t;
  const std::size_t page = pageSize();
  std::vector<char> scratch(page);
  const char* p = address;
  while (true) {
    // Read up to the end of the current page, so a text that ends just
    // before an unmapped page is still read.
    const std::size_t chunk = page - (reinterpret_cast<std::uintptr_t>(p) % page);
    if (!probeRead(p, scratch.data(), chunk)) {
      t.result = Text::Result::Unreadable;
      return t;
    }
    const void* nul = std::memchr(scratch.data(), 0, chunk);
    const std::size_t used = nul ? static_cast<const char*>(nul) - scratch.data() : chunk;
    if (t.text.size() + used > maxLength) {
      t.result = Text::Result::TooLong;
      t.text.clear();
      return t;
    }
    t.text.append(scratch.data(), used);
    if (nul) return t;
    p += chunk;
  }
}

}  // namespace zel::ftengine::guard
