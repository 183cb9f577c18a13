// FT_SESSION: one file-transfer session with one agent. It holds the agent's
// capability record, the host's callback and user value, the reply queue for
// the session's exchanges, the request buffer in which replies are received,
// and the lock that serialises exchanges. The transfers started on the
// session are remembered so that closing the session can stop them first.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "ftengine/engine/ft_queue.h"
#include "ftengine/wire/ft_caps.h"
#include "ftengine/zelcopy.h"

namespace zel::ftengine {

class FtTransfer;

class FtSession {
 public:
  // Stale replies beyond this many are dropped rather than kept.
  static constexpr std::size_t kReplyQueueCapacity = 16;

  FtSession(std::string address, void* user, std::uint32_t replyTimeoutMs,
            std::uint32_t bufferSize);
  FtSession(const FtSession&) = delete;
  FtSession& operator=(const FtSession&) = delete;

  // The opaque handle the host holds, and the tag that names the session in
  // messages (0 until registered).
  FT_SESSION* handle() { return reinterpret_cast<FT_SESSION*>(this); }
  std::uint32_t tag() const { return tag_; }
  void setTag(std::uint32_t tag) { tag_ = tag; }

  void* user() const { return user_; }
  std::uint32_t bufferSize() const { return bufferSize_; }
  std::chrono::milliseconds replyTimeout() const { return replyTimeout_; }
  const std::string& address() const { return address_; }
  FtQueue& replies() { return replies_; }
  std::mutex& exchangeLock() { return exchangeLock_; }

  // The capability record: all zero until the open reply has arrived.
  void setCaps(std::span<const std::uint8_t, FT_CAPS_SIZE> record);
  std::array<std::uint8_t, FT_CAPS_SIZE> capsRecord() const;
  FtCaps caps() const;
  PeerClass peer() const;
  // Whether the agent offers what requestOp needs.
  bool offers(std::uint8_t requestOp) const;

  // The host's callback: null until the host has accepted the open.
  void setCallback(FT_CALLBACK callback) { callback_.store(callback); }
  bool hasCallback() const { return callback_.load() != nullptr; }
  // Calls the callback; 0 when there is none.
  int call(FT_SESSION* session, int type, void* data, std::uint32_t length, void* user) const;
  // Hands one message to the host: with this session as the callback's
  // session argument (requests) or with null (data-stream messages).
  bool send(std::span<const std::uint8_t> message, bool asSession);

  // One request/reply exchange on the reply queue under the exchange lock:
  // the reply (at most room bytes, received in the request buffer) is handed
  // to read while the lock is still held, and the queue is flushed
  // afterwards whatever happened. Returns the exchange's failure code, or
  // read's result.
  using ReadReply = std::function<std::int32_t(std::span<const std::uint8_t> reply)>;
  std::int32_t exchangeReply(std::span<const std::uint8_t> request, std::size_t room,
                             const ReadReply& read);

  // While a search runs (one at a time, under the search lock), its answer
  // stream goes to the search's own queue instead of the reply queue (see
  // listing.cpp).
  std::mutex& searchLock() { return searchLock_; }
  void setSearchStream(std::shared_ptr<FtTransfer> stream);
  std::shared_ptr<FtTransfer> searchStream() const;

  // The transfers started on this session that may still run.
  void attach(const std::shared_ptr<FtTransfer>& transfer);
  std::vector<std::shared_ptr<FtTransfer>> transfers();

 private:
  const std::string address_;
  void* const user_;
  const std::chrono::milliseconds replyTimeout_;
  const std::uint32_t bufferSize_;
  std::uint32_t tag_ = 0;
  std::atomic<FT_CALLBACK> callback_{nullptr};
  FtQueue replies_{kReplyQueueCapacity};
  std::mutex exchangeLock_;
  std::mutex searchLock_;
  std::vector<std::uint8_t> requestBuffer_;  // guarded by exchangeLock_

  mutable std::mutex stateLock_;
  std::array<std::uint8_t, FT_CAPS_SIZE> caps_{};
  std::vector<std::weak_ptr<FtTransfer>> transfers_;
  std::shared_ptr<FtTransfer> searchStream_;
};

}  // namespace zel::ftengine
