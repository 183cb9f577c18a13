#include "ftengine/engine/ft_queue.h"

#include <cstring>

namespace zel::ftengine {

bool FtQueue::push(std::span<const std::uint8_t> message) {
  std::vector<std::uint8_t> copy(message.begin(), message.end());
  {
    std::unique_lock<std::mutex> hold(lock_);
    room_.wait(hold, [this] { return closed_ || !full(); });
    if (closed_) return false;
    messages_.push_back(std::move(copy));
  }
  data_.notify_all();
  return true;
}

bool FtQueue::offer(std::span<const std::uint8_t> message) {
  std::vector<std::uint8_t> copy(message.begin(), message.end());
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_ || full()) return false;
    messages_.push_back(std::move(copy));
  }
  data_.notify_all();
  return true;
}

FtQueue::Take FtQueue::take(std::span<std::uint8_t> buffer, std::size_t& length) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (messages_.empty()) return Take::Empty;
    const std::vector<std::uint8_t>& first = messages_.front();
    length = first.size();
    if (first.size() > buffer.size()) return Take::TooLong;
    if (!first.empty()) std::memcpy(buffer.data(), first.data(), first.size());
    messages_.pop_front();
  }
  room_.notify_one();
  return Take::Taken;
}

FtQueue::Take FtQueue::takeMessage(std::vector<std::uint8_t>& out, std::size_t room) {
  std::vector<std::uint8_t> gone;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (messages_.empty()) return Take::Empty;
    if (messages_.front().size() > room) return Take::TooLong;
    gone.swap(out);
    out.swap(messages_.front());
    messages_.pop_front();
  }
  room_.notify_one();
  return Take::Taken;
}

void FtQueue::flush() {
  std::deque<std::vector<std::uint8_t>> gone;
  {
    std::lock_guard<std::mutex> hold(lock_);
    gone.swap(messages_);
  }
  room_.notify_all();
}

void FtQueue::close() {
  std::deque<std::vector<std::uint8_t>> gone;
  {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    gone.swap(messages_);
  }
  room_.notify_all();
}

FtQueue::Wait FtQueue::waitForData(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(lock_);
  const bool ready = data_.wait_for(hold, timeout, [this] { return !messages_.empty() || woken_; });
  if (woken_) {
    woken_ = false;
    return Wait::Woken;
  }
  return ready ? Wait::Ready : Wait::TimedOut;
}

void FtQueue::wake() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    woken_ = true;
  }
  data_.notify_all();
}

bool FtQueue::hasData() const {
  std::lock_guard<std::mutex> hold(lock_);
  return !messages_.empty();
}

std::size_t FtQueue::size() const {
  std::lock_guard<std::mutex> hold(lock_);
  return messages_.size();
}

}  // namespace zel::ftengine
