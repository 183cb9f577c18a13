// The guard of every export: nothing the host hands in is followed before
// it has been checked. Handles are looked up among the live objects (see
// handle_table.h); buffers and strings are probed by the kernel, which
// reports memory that cannot be read or written as an error instead of a
// fault, so a bad pointer becomes FTERR_EXCEPTION rather than a crash of the
// host. Exceptions never leave an export either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ftengine/wire/ft_status.h"

namespace zel::ftengine::guard {

// Whether size bytes at address can be read (or read and written). A null
// address with size 0 passes.
bool readable(const void* address, std::size_t size);
bool writable(void* address, std::size_t size);

// A NUL-terminated text from the host. A null pointer reads as the empty
// text.
struct Text {
  enum class Result : std::uint8_t { Ok, Unreadable, TooLong } result = Result::Ok;
  std::string text;
};
Text readText(const char* address, std::size_t maxLength);

// The result code for a text that could not be read.
inline std::int32_t failureOf(const Text& text) {
  return text.result == Text::Result::TooLong ? 206 : FTERR_EXCEPTION;
}

// Runs body; any exception becomes onException.
template <class Body>
auto run(auto onException, Body&& body) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    return onException;
  }
}

}  // namespace zel::ftengine::guard
