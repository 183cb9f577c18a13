// The transfers a synchroniser asked the agent for and still waits for: the
// tag it chose for each (an unguessable number, never a handle), the socket
// its header goes to, and its data too unless the asker handed over the
// file the data is for (the contents of a file being staged: written there
// straight away, without a hop through the asker), the size the agent's
// header announced and the bytes that came. Only data whose tag is in the table is written
// anywhere; a transfer ends when its announced size has arrived, and fails (its socket is closed,
// so the reader sees the end) when more or less data comes than announced, the size passes the
// limit, or nothing comes for too long. The rest of a failed transfer (the agent keeps sending the
// chunks it has) is dropped without a line each: the last few ended tags are remembered.
//
// Threads: any; one mutex guards the table and the writes.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

#include "clipboard/wire/clip_message.h"

namespace zel::clipboard {

class TransferTable {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kCapacity = 32;
  static constexpr int kWriteTimeoutMs = 10000;

  explicit TransferTable(uint32_t sizeLimit);
  ~TransferTable();
  TransferTable(const TransferTable&) = delete;
  TransferTable& operator=(const TransferTable&) = delete;

  // Takes `fd` (owned from now on) for a new transfer, and `file` (owned
  // too) when the data goes into that file; its tag, or 0 when the table is
  // full (the descriptors are then closed). Either is closed when the
  // transfer ends, so the asker sees the socket's end.
  uint64_t add(int fd, Clock::time_point now, int file = -1);

  static constexpr size_t kEndedRemembered = 8;

  enum class Outcome { kUnknownTag, kEnded, kContinues, kComplete, kFailed };
  // A data header or chunk from the agent.
  Outcome take(const ClipMessage& message, std::span<const uint8_t> rawHeader,
               Clock::time_point now);

  // Fails the transfers that saw nothing since `now - idle`; how many.
  size_t expire(Clock::time_point now, Clock::duration idle);
  size_t size() const;
  void clear();

 private:
  struct Transfer {
    uint64_t tag = 0;
    int fd = -1;
    int file = -1;
    bool headerSeen = false;
    uint64_t expected = 0;
    uint64_t received = 0;
    Clock::time_point lastActivity;
  };
  std::vector<Transfer>::iterator find(uint64_t tag);
  void finish(std::vector<Transfer>::iterator it);
  static void close(Transfer& t);

  const uint32_t sizeLimit_;
  mutable std::mutex mutex_;
  std::vector<Transfer> transfers_;
  std::vector<uint64_t> ended_;  // the latest kEndedRemembered ended tags, oldest first
  std::mt19937_64 random_;
};

}  // namespace zel::clipboard
