#include "ftengine/engine/overlapped_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "ftengine/engine/local_file.h"
#include "ftengine/wire/ft_status.h"

namespace zel::ftengine {

OverlappedWriter::OverlappedWriter(int fd, std::vector<std::uint8_t>& writeBuffer)
    : fd_(fd), buffer_(writeBuffer) {
  if (const char* delay = std::getenv("ZEL_FT_TEST_WRITE_DELAY_MS")) {
    delay_ = std::chrono::milliseconds(std::strtoul(delay, nullptr, 10));
  }
  thread_ = std::thread([this] { run(); });
}

OverlappedWriter::~OverlappedWriter() {
  {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return pending_ == 0; });
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::int32_t OverlappedWriter::waitIdle(std::unique_lock<std::mutex>& hold) {
  if (!changed_.wait_for(hold, kPendingLimit, [this] { return pending_ == 0; })) {
    return FTERR_WRITE_TIMEOUT;
  }
  return error_;
}

std::int32_t OverlappedWriter::write(std::vector<std::uint8_t>& filled, std::size_t size) {
  std::unique_lock<std::mutex> hold(lock_);
  if (const std::int32_t failed = waitIdle(hold); failed != 0) return failed;
  if (size == 0) return 0;
  buffer_.swap(filled);
  pending_ = size;
  hold.unlock();
  changed_.notify_all();
  return 0;
}

std::int32_t OverlappedWriter::finish() {
  std::unique_lock<std::mutex> hold(lock_);
  return waitIdle(hold);
}

void OverlappedWriter::run() {
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    changed_.wait(hold, [this] { return stop_ || pending_ != 0; });
    if (pending_ == 0) return;  // stopped while idle
    const std::size_t size = pending_;
    const off_t offset = offset_;
    hold.unlock();
    if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
    std::size_t done = 0;
    int error = 0;
    while (done < size) {
      const ssize_t n =
          ::pwrite(fd_, buffer_.data() + done, size - done, offset + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : ENOSPC;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    hold.lock();
    offset_ += static_cast<off_t>(done);
    if (error != 0 && error_ == 0) error_ = win32ErrorOf(error);
    pending_ = 0;
    changed_.notify_all();
  }
}

}  // namespace zel::ftengine
