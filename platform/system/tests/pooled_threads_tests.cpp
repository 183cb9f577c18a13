// Counting and waiting for threads by the name Qt gives its pooled threads.
#include "platform/system/pooled_threads.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zel::system {
namespace {

// A thread named as Qt names its pooled threads, held until released.
class NamedThread {
 public:
  explicit NamedThread(const char* name) {
    thread_ = std::thread([this, name] {
      pthread_setname_np(pthread_self(), name);
      std::unique_lock lock(mutex_);
      named_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return named_; });
  }
  ~NamedThread() {
    release();
    if (thread_.joinable()) thread_.join();
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::thread& thread() { return thread_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool named_ = false;
  bool released_ = false;
  std::thread thread_;
};

TEST(PooledThreads, OnlyThreadsWithThePoolsNameAreCounted) {
  EXPECT_EQ(pooledThreadCount(), 0u);
  NamedThread other("worker");
  EXPECT_EQ(pooledThreadCount(), 0u);
  NamedThread pooled("Thread (pooled)");
  EXPECT_EQ(pooledThreadCount(), 1u);
}

TEST(PooledThreads, TheWaitEndsWhenADetachedPooledThreadHasGone) {
  NamedThread pooled("Thread (pooled)");
  pooled.thread().detach();
  pooled.release();
  waitForPooledThreadsToEnd(std::chrono::seconds(30));
  EXPECT_EQ(pooledThreadCount(), 0u);
}

TEST(PooledThreads, TheWaitGivesUpOnAThreadThatStays) {
  NamedThread pooled("Thread (pooled)");
  waitForPooledThreadsToEnd(std::chrono::milliseconds(20));
  EXPECT_EQ(pooledThreadCount(), 1u) << "the wait returns with the thread still there";
}

}  // namespace
}  // namespace zel::system
