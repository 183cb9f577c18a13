#include "transport/call_guard.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace zel::transport {

namespace {

constexpr uint64_t kUncounted = UINT64_MAX;

struct Retired {
  uint64_t generation;  // calls entered at or before it may still use the object
  std::shared_ptr<void> object;
};

struct CallState {
  std::mutex lock;
  std::condition_variable callEnded;
  uint64_t generation = 0;
  std::multiset<uint64_t> inFlight;  // the generation each running call entered at
  std::vector<Retired> retired;
};

// Never destroyed: calls of threads that outlive the process's static
// objects still find it.
CallState& state() {
  static CallState* const instance = new CallState;
  return *instance;
}

// The counted calls the current thread is inside (calls nest: an export may
// run several guarded steps).
thread_local size_t callsOfThisThread = 0;

}  // namespace

CallScope::CallScope() noexcept {
  CallState& s = state();
  std::lock_guard guard(s.lock);
  try {
    s.inFlight.insert(s.generation);
    entered_ = s.generation;
    ++callsOfThisThread;
  } catch (...) {
    entered_ = kUncounted;
  }
}

CallScope::~CallScope() {
  CallState& s = state();
  std::vector<Retired> released;
  {
    std::lock_guard guard(s.lock);
    if (entered_ == kUncounted) return;
    s.inFlight.erase(s.inFlight.find(entered_));
    --callsOfThisThread;
    const uint64_t oldest = s.inFlight.empty() ? UINT64_MAX : *s.inFlight.begin();
    auto stillHeld = [oldest](const Retired& r) { return r.generation >= oldest; };
    for (auto it = s.retired.begin(); it != s.retired.end();) {
      if (stillHeld(*it)) {
        ++it;
      } else {
        released.push_back(std::move(*it));
        it = s.retired.erase(it);
      }
    }
  }
  s.callEnded.notify_all();
  // Released outside the lock, oldest first: the objects' destructors close
  // kernel objects and may wait briefly.
}

void retireAfterCalls(std::shared_ptr<void> object) {
  CallState& s = state();
  std::shared_ptr<void> releaseNow;  // declared first: released after the lock
  std::lock_guard guard(s.lock);
  if (s.inFlight.empty()) {
    releaseNow = std::move(object);
    return;
  }
  s.retired.push_back(Retired{s.generation, std::move(object)});
  ++s.generation;
}

bool waitForOtherCalls(uint32_t limitMs) {
  CallState& s = state();
  std::unique_lock guard(s.lock);
  return s.callEnded.wait_for(guard, std::chrono::milliseconds(limitMs),
                              [&s] { return s.inFlight.size() <= callsOfThisThread; });
}

}  // namespace zel::transport
