// Every export runs its body through guarded(): no exception leaves the
// library, a failure becomes the export's failure result, and the body runs
// as a call in flight, so that nothing it reaches is released under it by
// another thread (see call_guard.h).
#pragma once

#include <utility>

#include "transport/call_guard.h"

namespace zel::transport {

template <typename Result, typename Body>
Result guarded(Result failure, Body&& body) noexcept {
  try {
    const CallScope inFlight;
    return std::forward<Body>(body)();
  } catch (...) {
    return failure;
  }
}

template <typename Body>
void guardedVoid(Body&& body) noexcept {
  try {
    const CallScope inFlight;
    std::forward<Body>(body)();
  } catch (...) {
  }
}

}  // namespace zel::transport
