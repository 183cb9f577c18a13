// One connection to a remote machine: a channel of the session transport
// (3 file transfer or 6 remote execute) and a session of the file-transfer
// engine over it, with the thread that receives the channel's messages and
// hands them to the engine.
//
// Connections are counted by reference: 1 at creation for its maker, one
// more while the connection table lists it, one for each other holder. A
// handle given to a caller is the connection's address; acquire() turns a
// handle back into a counted reference only while that connection lives,
// so a stale or foreign handle is refused instead of followed. The count
// falling to 0 stops the receive thread, closes what is still open and
// frees the connection.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "ftengine/zelcopy.h"
#include "transport/zellink.h"

namespace zel::ftbrowser {

// The browser's codes of a remote (or the local) system.
namespace ostype {
inline constexpr uint32_t kWindowsNt = 15;
inline constexpr uint32_t kWindows9x = 16;
inline constexpr uint32_t kMacOs = 3;
inline constexpr uint32_t kMacOsX = 18;
inline constexpr uint32_t kOther = 11;
}  // namespace ostype

// The ostype of an agent's capability record.
uint32_t ostypeOf(const FT_CAPS& caps);
// The path separator of an ostype.
char separatorOf(uint32_t ostype);

inline constexpr size_t kTransferBufferSize = 32768;

class CConnection {
 public:
  // A new connection with one reference (its maker's), known to acquire().
  static CConnection* create(int32_t channelType, bool standalone);
  // The live connection a handle names, with one more reference; null when
  // the handle names none (never created, or already freed).
  static CConnection* acquire(const void* handle);

  void addReference();
  // Frees the connection when this was the last reference.
  void release();
  int32_t references() const { return references_.load(); }

  uint64_t id() const { return id_; }
  int32_t channelType() const { return channelType_; }
  bool standalone() const { return standalone_; }

  // Connects the transport channel (the handle becomes the connection's)
  // and starts the receive thread.
  void attachChannel(ClientHandle handle);
  // The client handle, to be used under sharedChannel(); null once closed.
  ClientHandle channel() const { return handle_; }
  std::shared_mutex& channelLock() { return channelLock_; }

  // The engine's session; null when none is open.
  FT_SESSION* session() const { return session_.load(); }
  void setSession(FT_SESSION* session) { session_.store(session); }
  void setCaps(const FT_CAPS& caps);
  const FT_CAPS& caps() const { return caps_; }
  uint32_t ostype() const { return ostype_; }
  const std::string& computerName() const { return computerName_; }

  // The formatted agent address, and the address text the caller gave.
  const std::string& address() const { return address_; }
  void setAddress(std::string formatted, std::string requested);
  const std::string& requestedAddress() const { return requested_; }
  // The machine and user name the transport lists for the session.
  void setNames(std::string machine, std::string user);

  // Engine failures that suggest a dead link; returns the new count.
  int32_t countFailure() { return ++failures_; }
  int32_t failures() const { return failures_.load(); }

  bool alive() const { return alive_.load(); }
  // The transport reported the session's link lost: nothing more can be
  // sent, so the engine's sends fail at once instead of waiting for replies.
  bool linkLost() const { return linkLost_.load(); }

  // Ends the connection's use of the engine and the transport: stops the
  // receive thread, closes the engine's session (which stops its copies)
  // and the client handle. Idempotent; wakes waitWhileOpen().
  void close();
  bool closed() const;
  // Waits until `ms` have passed or the connection is closed; false when it
  // was closed.
  bool waitWhileOpen(uint32_t ms);

  // Sends one engine message in a tool frame of the connection's channel;
  // false when the connection cannot send.
  bool sendFramed(const void* message, uint32_t length);

 private:
  CConnection(uint64_t id, int32_t channelType, bool standalone);
  ~CConnection();
  void receiveLoop();
  void stopReceiving();
  void closeChannel();

  const uint64_t id_;
  std::atomic<int32_t> references_{1};
  const int32_t channelType_;
  const bool standalone_;
  std::atomic<int32_t> failures_{0};

  // The receive thread and what ends it.
  std::thread receiver_;
  std::atomic<bool> stopReceive_{false};
  std::atomic<bool> alive_{false};
  std::atomic<bool> linkLost_{false};
  std::atomic<bool> deferredDrop_{false};

  // Guards closing the engine's session.
  std::mutex sessionLock_;
  std::atomic<FT_SESSION*> session_{nullptr};

  // Held shared while the client handle is used, exclusively to close it.
  std::shared_mutex channelLock_;
  ClientHandle handle_ = nullptr;

  std::mutex sendLock_;  // the send frame buffer
  std::vector<uint8_t> sendFrame_;

  std::mutex closeLock_;  // one close at a time
  mutable std::mutex stateLock_;
  std::condition_variable closedChanged_;
  bool closed_ = false;

  std::string address_;
  std::string requested_;
  std::string computerName_;
  std::string machineName_;
  std::string userName_;
  FT_CAPS caps_{};
  uint32_t ostype_ = ostype::kOther;
};

// A counted reference held for a scope.
class ConnectionRef {
 public:
  ConnectionRef() = default;
  explicit ConnectionRef(CConnection* adopted) : connection_(adopted) {}
  ~ConnectionRef() {
    if (connection_ != nullptr) connection_->release();
  }
  ConnectionRef(const ConnectionRef&) = delete;
  ConnectionRef& operator=(const ConnectionRef&) = delete;
  ConnectionRef(ConnectionRef&& other) noexcept : connection_(other.connection_) {
    other.connection_ = nullptr;
  }
  ConnectionRef& operator=(ConnectionRef&& other) noexcept {
    if (this != &other) {
      if (connection_ != nullptr) connection_->release();
      connection_ = other.connection_;
      other.connection_ = nullptr;
    }
    return *this;
  }

  CConnection* get() const { return connection_; }
  CConnection* operator->() const { return connection_; }
  CConnection& operator*() const { return *connection_; }
  explicit operator bool() const { return connection_ != nullptr; }
  // Gives up the reference without releasing it.
  CConnection* detach() {
    CConnection* c = connection_;
    connection_ = nullptr;
    return c;
  }

 private:
  CConnection* connection_ = nullptr;
};

}  // namespace zel::ftbrowser
