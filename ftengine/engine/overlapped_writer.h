// Writes a download's file behind the receiver: one write is in flight on a
// thread of its own while the next block is received and unpacked. Before a
// new write starts, the one in flight must finish within the pending-write
// limit, otherwise the transfer fails with FTERR_WRITE_TIMEOUT. The bytes of
// the write in flight live in the transfer's write buffer: a new write trades
// the caller's filled buffer for it, so the caller fills the other one while
// this one is written, and nothing is copied.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace zel::ftengine {

class OverlappedWriter {
 public:
  static constexpr std::chrono::milliseconds kPendingLimit{5000};

  // Writes to fd from its current offset on; writeBuffer holds the bytes of
  // the write in flight.
  OverlappedWriter(int fd, std::vector<std::uint8_t>& writeBuffer);
  // Waits for the write in flight, however long it takes, and ends the
  // thread.
  ~OverlappedWriter();
  OverlappedWriter(const OverlappedWriter&) = delete;
  OverlappedWriter& operator=(const OverlappedWriter&) = delete;

  // Waits for the write in flight, then starts writing the first size bytes
  // of filled, which it takes in exchange for the write buffer (filled must
  // have the write buffer's size). Returns 0, FTERR_WRITE_TIMEOUT, or the
  // Win32 error of the write that finished.
  std::int32_t write(std::vector<std::uint8_t>& filled, std::size_t size);
  // Waits for the write in flight; same results.
  std::int32_t finish();

 private:
  void run();
  std::int32_t waitIdle(std::unique_lock<std::mutex>& hold);

  const int fd_;
  std::vector<std::uint8_t>& buffer_;
  std::chrono::milliseconds delay_{0};  // test hook: ZEL_FT_TEST_WRITE_DELAY_MS
  std::mutex lock_;
  std::condition_variable changed_;
  std::size_t pending_ = 0;  // bytes of the write in flight (0: idle)
  off_t offset_ = 0;
  std::int32_t error_ = 0;  // of the last write that finished
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace zel::ftengine
