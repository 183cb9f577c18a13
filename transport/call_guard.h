// Every export of the library runs inside a CallScope (through the guarded()
// of in_flight below, or a scope of its own around several guarded steps). What a call on one
// thread may still be using when another thread lets go of it (a closed
// handle with its kernel objects and mapped session area) is handed to
// retireAfterCalls and released only once every call that was in flight at
// that moment has returned. A call that starts later cannot reach it: it is
// gone from everything a call looks things up in.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "transport/export_guard.h"

namespace zel::transport {

class CallScope {
 public:
  // Never throws: a call that cannot be counted (no memory) runs uncounted.
  CallScope() noexcept;
  ~CallScope();  // the last of the calls a retired object waited for releases it
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  uint64_t entered_;
};

// Keeps `object` until the calls in flight now have all returned; released at
// once when none is.
void retireAfterCalls(std::shared_ptr<void> object);

// Waits until no thread but the caller is inside a call, or until `limitMs`
// has passed; true when none is. Used at exit, after every handle was closed
// (which ends the calls' waits on them), so that the library's process state
// is not let go of under a call of a thread that outlives its tool.
bool waitForOtherCalls(uint32_t limitMs);

// The export guards of export_guard.h, with the body run as a call in flight.
namespace in_flight {

template <typename Result, typename Body>
Result guarded(Result failure, Body&& body) noexcept {
  const CallScope inFlight;
  return transport::guarded(failure, std::forward<Body>(body));
}

template <typename Body>
void guardedVoid(Body&& body) noexcept {
  const CallScope inFlight;
  transport::guardedVoid(std::forward<Body>(body));
}

}  // namespace in_flight

}  // namespace zel::transport
