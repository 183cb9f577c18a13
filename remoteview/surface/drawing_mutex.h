// The drawing mutex between the session thread, which draws batches of
// orders, and the window's thread, which paints, scrolls, resizes and
// forwards the mouse under it. A timed mutex that counts the threads waiting
// for it, so that a long batch can hand it over: a plain mutex let go and
// taken straight back by the drawing thread would leave the painting waiting
// until the batch ends (or its own wait times out), which shows on the
// screen as frames late by tens of milliseconds under a steady stream of
// drawing.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

namespace zel::remoteview {

class DrawingMutex {
 public:
  void lock() {
    Waiting waiting(waiting_);
    inner_.lock();
  }
  bool try_lock() { return inner_.try_lock(); }
  template <class Rep, class Period>
  bool try_lock_for(const std::chrono::duration<Rep, Period>& wait) {
    if (inner_.try_lock()) return true;
    Waiting waiting(waiting_);
    return inner_.try_lock_for(wait);
  }
  void unlock() { inner_.unlock(); }

  // True while another thread waits for the mutex (read by its holder).
  bool contended() const { return waiting_.load(std::memory_order_relaxed) > 0; }

  // Called without holding the mutex: returns once the threads that wait
  // for it have had it or given up, so that a holder letting go in the
  // middle of its work does not take it straight back.
  void letWaitersIn() {
    for (int n = waiting_.load(); n > 0; n = waiting_.load())
      waiting_.wait(n);
  }

 private:
  struct Waiting {
    explicit Waiting(std::atomic<int>& waiting) : count(waiting) { ++count; }
    ~Waiting() {
      --count;
      count.notify_all();
    }
    std::atomic<int>& count;
  };

  std::timed_mutex inner_;
  std::atomic<int> waiting_{0};
};

}  // namespace zel::remoteview
