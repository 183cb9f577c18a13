// Qt's thread pools end their threads detached: a pool's destructor returns
// once each thread has finished its work, while the thread itself may still be
// unwinding and holds the last reference to its per-thread data. A process that
// returns from main() at that moment ends with that data in a thread the leak
// checker no longer sees. A program that destroys its application object waits
// here, briefly and boundedly, until no pooled thread is left.
#pragma once

#include <chrono>
#include <cstddef>

namespace zel::system {

// The number of this process's threads named as Qt names its pooled threads.
std::size_t pooledThreadCount();

// Waits until no pooled thread is left or `bound` has passed. There is no event
// for the end of a detached thread, so this looks at the thread list every
// millisecond; it returns at once when there is none.
void waitForPooledThreadsToEnd(std::chrono::milliseconds bound = std::chrono::seconds(2));

// Declared before the application object in main(), so that its destructor runs
// after the application's (which ends the pools) and waits for their threads.
class PooledThreadsSettle {
 public:
  PooledThreadsSettle() = default;
  PooledThreadsSettle(const PooledThreadsSettle&) = delete;
  PooledThreadsSettle& operator=(const PooledThreadsSettle&) = delete;
  ~PooledThreadsSettle() { waitForPooledThreadsToEnd(); }
};

}  // namespace zel::system
