/*
 * Keeps a queue of work/done pairs guarded by lock_. run appends a pair and wakes the single
 * worker, which takes one pair at a time and runs the work unlocked. It then posts done to the
 * runner's thread as a queued call. busy_ stays set from the pop until done has run, so idle is
 * false while a result is still on its way.
 */
#include "ftbrowser/window/remote_runner.h"

namespace zel::ftbrowser::window {

RemoteRunner::RemoteRunner(QObject* parent) : QObject(parent), worker_([this] { loop(); }) {}

RemoteRunner::~RemoteRunner() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    // Work not yet started is dropped, and its done is never called.
    queue_.clear();
  }
  wake_.notify_all();
  worker_.join();
}

void RemoteRunner::run(std::function<int32_t()> work, std::function<void(int32_t)> done) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.emplace_back(std::move(work), std::move(done));
  }
  wake_.notify_all();
}

bool RemoteRunner::idle() const {
  std::lock_guard<std::mutex> hold(lock_);
  return queue_.empty() && !busy_;
}

void RemoteRunner::loop() {
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    wake_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
    // Stopping wins over queued work.
    if (stopping_) return;
    auto [work, done] = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    hold.unlock();
    const int32_t result = work();
    QMetaObject::invokeMethod(
        this,
        [this, done = std::move(done), result] {
          if (done) done(result);
          std::lock_guard<std::mutex> again(lock_);
          busy_ = false;
        },
        Qt::QueuedConnection);
    hold.lock();
  }
}

}  // namespace zel::ftbrowser::window
