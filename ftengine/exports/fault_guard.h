// The guard of every export: nothing the host hands in is followed before
// it has been checked. Handles are looked up among the live objects (see
// handle_table.h); buffers and strings are probed (platform/system/
// memory_probe.h), so a bad pointer becomes FTERR_EXCEPTION rather than a
// crash of the host. Exceptions never leave an export either.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ftengine/wire/ft_status.h"
#include "platform/system/memory_probe.h"

namespace zel::ftengine::guard {

using zel::system::readable;
using zel::system::readText;
using zel::system::writable;
using Text = zel::system::ProbedText;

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
