// FT_TRANSFER: one upload or download (the copy handle), or the private
// object a listing receives its stream on. It holds the queue that
// FTReceiveData fills with the messages routed to its tag, the four buffers
// of a transfer, the completion event and the status.
//
// The status is 0 while running and after success, otherwise the first
// failure. A cancel, and a failure the agent reports in a status message,
// replace whatever is there; the transfer's own failures are recorded only
// while the status is still 0. Once a transfer has begun to commit its
// result (the last block of an upload has gone, or a download has arrived
// whole and is being put in place), neither changes it any more: a status of
// FTERR_CANCELLED always means that nothing was put in place.
//
// While the transfer's request waits for the agent's answer, a cancel only
// stores its status: the wait goes on, because once the agent has accepted,
// the transfer exists on its side too and must be told of the cancel (by a
// cancel block from the stream). The stream's waits are woken at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ftengine/engine/ft_queue.h"
#include "ftengine/zelcopy.h"

namespace zel::ftengine {

class FtSession;

class FtTransfer {
 public:
  static constexpr std::uint32_t kBufferSize = 32768;
  // Messages queued before the receive thread waits for the reader to catch
  // up (a little over 2 MB of blocks).
  static constexpr std::size_t kQueueCapacity = 64;

  FtTransfer(std::shared_ptr<FtSession> session, void* user);
  ~FtTransfer();
  FtTransfer(const FtTransfer&) = delete;
  FtTransfer& operator=(const FtTransfer&) = delete;

  FT_TRANSFER* handle() { return reinterpret_cast<FT_TRANSFER*>(this); }
  std::uint32_t tag() const { return tag_; }
  void setTag(std::uint32_t tag) { tag_ = tag; }
  const std::shared_ptr<FtSession>& session() const { return session_; }
  void* user() const { return user_; }
  FtQueue& queue() { return queue_; }

  // The four buffers of kBufferSize bytes.
  std::vector<std::uint8_t>& streamBuffer() { return stream_; }
  std::vector<std::uint8_t>& requestBuffer() { return request_; }
  std::vector<std::uint8_t>& fileBuffer() { return file_; }
  std::vector<std::uint8_t>& writeBuffer() { return write_; }

  std::int32_t status() const;
  // Records a failure of the transfer itself, only while the status is 0.
  void recordFailure(std::int32_t status);
  // A cancel, or a failure reported by the agent: replaces the status
  // unless the transfer is committing or has ended, and wakes its thread
  // unless its request is still waiting for the answer.
  void interrupt(std::int32_t status);
  // The request has been answered (or has failed): later interrupts wake
  // the thread's waits.
  void requestDone();
  // Enters the commit: false (and nothing changes) when the status is not 0.
  bool beginCommit();

  // Sets the completion event (once).
  void complete();
  bool completed() const;
  // True when the transfer has ended within the time.
  bool waitForCompletion(std::chrono::milliseconds timeout);
  void waitForCompletion();

  // The thread that moves the file; joined by join() or the destructor.
  void start(std::thread thread) { thread_ = std::move(thread); }
  void join();

 private:
  enum class Phase : std::uint8_t { Requesting, Running, Committing, Ended };

  std::shared_ptr<FtSession> session_;
  void* const user_;
  std::uint32_t tag_ = 0;
  FtQueue queue_{kQueueCapacity};
  std::vector<std::uint8_t> stream_, request_, file_, write_;

  mutable std::mutex lock_;
  std::condition_variable ended_;
  std::int32_t status_ = 0;
  Phase phase_ = Phase::Requesting;
  std::thread thread_;
};

}  // namespace zel::ftengine
