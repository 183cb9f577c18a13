#include "ftengine/engine/ft_transfer.h"

#include "ftengine/engine/ft_session.h"

namespace zel::ftengine {

FtTransfer::FtTransfer(std::shared_ptr<FtSession> session, void* user)
    : session_(std::move(session)),
      user_(user),
      stream_(kBufferSize),
      request_(kBufferSize),
      file_(kBufferSize),
      write_(kBufferSize) {}

FtTransfer::~FtTransfer() {
  join();
}

std::int32_t FtTransfer::status() const {
  std::lock_guard<std::mutex> hold(lock_);
  return status_;
}

void FtTransfer::recordFailure(std::int32_t status) {
  std::lock_guard<std::mutex> hold(lock_);
  if (status_ == 0 && phase_ != Phase::Ended) status_ = status;
}

void FtTransfer::interrupt(std::int32_t status) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (phase_ != Phase::Requesting && phase_ != Phase::Running) return;
    status_ = status;
    if (phase_ == Phase::Requesting) return;
  }
  queue_.wake();
}

void FtTransfer::requestDone() {
  std::lock_guard<std::mutex> hold(lock_);
  if (phase_ == Phase::Requesting) phase_ = Phase::Running;
}

bool FtTransfer::beginCommit() {
  std::lock_guard<std::mutex> hold(lock_);
  if (status_ != 0) return false;
  phase_ = Phase::Committing;
  return true;
}

void FtTransfer::complete() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    phase_ = Phase::Ended;
  }
  ended_.notify_all();
}

bool FtTransfer::completed() const {
  std::lock_guard<std::mutex> hold(lock_);
  return phase_ == Phase::Ended;
}

bool FtTransfer::waitForCompletion(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(lock_);
  return ended_.wait_for(hold, timeout, [this] { return phase_ == Phase::Ended; });
}

void FtTransfer::waitForCompletion() {
  std::unique_lock<std::mutex> hold(lock_);
  ended_.wait(hold, [this] { return phase_ == Phase::Ended; });
}

void FtTransfer::join() {
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // the last owner let go on the transfer's own thread
  } else {
    thread_.join();
  }
}

}  // namespace zel::ftengine
