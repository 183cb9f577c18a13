#include "platform/system/memory_probe.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace zel::system {

namespace {

// Whether the system refuses the copy itself (an old kernel or a sandbox):
// the memory is then taken as usable.
bool probeRefused(ssize_t n) {
  return n < 0 && (errno == ENOSYS || errno == EPERM);
}

// Copies size bytes from address into scratch through the kernel.
bool probeRead(const void* address, void* scratch, std::size_t size) {
  iovec local{scratch, size};
  iovec remote{const_cast<void*>(address), size};
  const ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  if (probeRefused(n)) {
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
    if (probeRefused(n)) return true;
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
  return copyOut(address, scratch.data(), size);
}

bool copyOut(void* address, const void* source, std::size_t size) {
  if (size == 0) return true;
  if (address == nullptr) return false;
  iovec local{const_cast<void*>(source), size};
  iovec remote{address, size};
  const ssize_t n = process_vm_writev(getpid(), &local, 1, &remote, 1, 0);
  if (probeRefused(n)) {
    std::memcpy(address, source, size);
    return true;
  }
  return n == static_cast<ssize_t>(size);
}

bool zeroOut(void* address, std::size_t size) {
  static const std::uint8_t zeros[4096] = {};
  auto* at = static_cast<std::uint8_t*>(address);
  while (size != 0) {
    const std::size_t chunk = std::min(size, sizeof zeros);
    if (!copyOut(at, zeros, chunk)) return false;
    at += chunk;
    size -= chunk;
  }
  return true;
}

ProbedText readText(const char* address, std::size_t maxLength) {
  ProbedText t;
  if (address == nullptr) return t;
  const std::size_t page = pageSize();
  std::vector<char> scratch(page);
  const char* p = address;
  while (true) {
    // Read up to the end of the current page, so a text that ends just
    // before an unmapped page is still read.
    const std::size_t chunk = page - (reinterpret_cast<std::uintptr_t>(p) % page);
    if (!probeRead(p, scratch.data(), chunk)) {
      t.result = ProbedText::Result::Unreadable;
      return t;
    }
    const void* nul = std::memchr(scratch.data(), 0, chunk);
    const std::size_t used = nul ? static_cast<const char*>(nul) - scratch.data() : chunk;
    if (t.text.size() + used > maxLength) {
      t.result = ProbedText::Result::TooLong;
      t.text.clear();
      return t;
    }
    t.text.append(scratch.data(), used);
    if (nul) return t;
    p += chunk;
  }
}

}  // namespace zel::system
