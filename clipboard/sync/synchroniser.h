// One session's clipboard synchroniser, in the remote view control's
// process. It registers in the shared area, announces the local clipboard's
// formats to the agent when the host reports a change, serves the agent's
// requests for local data and offered files, forwards the host's requests
// for the agent's data (a paste) and feeds the answers into the host's
// sockets. Every message to the agent goes through the send callback, on the
// synchroniser's own thread.
//
// Threads: the synchroniser thread (bus, agent requests, 3-second tick that
// starts a missing host and gives up silent transfers); handle() runs on the
// caller's (the session's) thread and only stores, queues and writes data.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "clipboard/sync/offered_files.h"
#include "clipboard/sync/shared_area.h"
#include "clipboard/sync/transfer_table.h"

namespace zel::clipboard {

// type 1: send `buffer` to the agent; type 2: announce the clipboard found
// at the start?
using ClipboardSendCallback = int32_t(int32_t type, uint8_t* buffer, int32_t length, void* context);
inline constexpr int32_t kCallbackSend = 1;
inline constexpr int32_t kCallbackAnnounceStart = 2;

struct SynchroniserCounters {
  uint32_t announced = 0;      // format lists sent to the agent
  uint32_t droppedData = 0;    // data messages with a tag of no transfer
  uint32_t refusedFiles = 0;   // file requests for files not offered
  uint32_t malformed = 0;      // messages that did not decode
  uint32_t servedRenders = 0;  // render requests answered
  uint32_t hostStarts = 0;     // clipboard hosts started
};

class Synchroniser {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kTick = std::chrono::milliseconds(3000);
  static constexpr auto kTransferIdle = std::chrono::seconds(30);
  static constexpr size_t kMaxQueuedRequests = 64;

  // Null when the synchroniser cannot register (no free slot, objects
  // missing).
  static std::unique_ptr<Synchroniser> start(ClipboardSendCallback* callback, void* context);
  ~Synchroniser();
  Synchroniser(const Synchroniser&) = delete;
  Synchroniser& operator=(const Synchroniser&) = delete;

  // One message from the agent (carrier code in byte 0).
  void handle(std::span<const uint8_t> message);

  uint32_t id() const { return id_; }
  SynchroniserCounters counters() const;

 private:
  Synchroniser(ClipboardSendCallback* callback, void* context);
  void run(std::promise<uint32_t>& started);
  void tick();
  void ensureHost();
  void onBus();
  void announce(const std::vector<uint16_t>& formats);
  void forward(uint32_t format, const std::string& path, bool file, int fd);
  void serveRender(const ClipMessage& request);
  void serveFile(const ClipMessage& request);
  bool send(std::vector<uint8_t> message);
  // Sends `data` as chunks; false when the callback fails.
  bool sendChunks(uint64_t tag, std::span<const uint8_t> data);
  void wake();
  void count(uint32_t SynchroniserCounters::*field);

  ClipboardSendCallback* const callback_;
  void* const context_;
  std::unique_ptr<SharedArea> area_;
  uint32_t id_ = 0;
  const uint32_t sizeLimit_;
  TransferTable transfers_;
  OfferedFiles offered_;           // synchroniser thread
  bool firstNotification_ = true;  // synchroniser thread
  std::atomic<bool> tickDue_{false};

  int wakeFd_ = -1;
  mutable std::mutex mutex_;
  bool quit_ = false;
  std::deque<std::vector<uint8_t>> requests_;  // render and file requests of the agent
  SynchroniserCounters counters_;
  std::thread thread_;
};

}  // namespace zel::clipboard
