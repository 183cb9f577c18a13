// Memory a caller hands in, checked before it is followed. The kernel copies
// through the addresses (process_vm_readv/writev on this process) and
// reports memory that cannot be read or written as an error instead of a
// fault, so a library whose caller passes a bad pointer answers with its
// failure result rather than crashing its host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zel::system {

// Whether size bytes at address can be read (or read and written). A null
// address with size 0 passes.
bool readable(const void* address, std::size_t size);
bool writable(void* address, std::size_t size);

// Writes size bytes of source (or zeros) to address; false, with as much as
// could be written written, when the memory there cannot take them.
bool copyOut(void* address, const void* source, std::size_t size);
bool zeroOut(void* address, std::size_t size);

// A NUL-terminated text from a caller. A null pointer reads as the empty
// text.
struct ProbedText {
  enum class Result : std::uint8_t { Ok, Unreadable, TooLong } result = Result::Ok;
  std::string text;
};
ProbedText readText(const char* address, std::size_t maxLength);

}  // namespace zel::system
