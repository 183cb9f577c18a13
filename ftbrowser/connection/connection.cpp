#include "ftbrowser/connection/connection.h"

#include <chrono>
#include <cstring>
#include <set>

#include "ftbrowser/connection/connection_table.h"
#include "ftbrowser/connection/receive_walk.h"
#include "ftbrowser/texts/files_texts.h"

namespace zel::ftbrowser {

namespace {

constexpr int32_t kReceiveTimeoutMs = 250;
// After the transport says only file transfer is left of a session that a
// view still uses, the drop waits this long for the view to let go.
constexpr uint32_t kDeferredDropDelayMs = 2000;

// The connections alive now, by address: a handle is followed only when it
// is one of them. Changes of the reference counts that may free a
// connection are made under this lock, so acquire() never revives one that
// is being freed.
struct LiveConnections {
  std::mutex lock;
  std::set<const CConnection*> live;
  uint64_t nextId = 1;
};

LiveConnections& liveConnections() {
  static LiveConnections* connections = new LiveConnections;  // used until the very end
  return *connections;
}

}  // namespace

uint32_t ostypeOf(const FT_CAPS& caps) {
  if (caps.platform == 2) return ostype::kWindowsNt;
  if (caps.platform == 1) return ostype::kWindows9x;
  if (caps.systemType == 3) return ostype::kMacOs;
  if (caps.systemType == 18) return ostype::kMacOsX;
  return ostype::kOther;
}

char separatorOf(uint32_t type) {
  switch (type) {
    case ostype::kWindowsNt:
    case ostype::kWindows9x:
      return '\\';
    case ostype::kMacOs:
    case ostype::kMacOsX:
      return ':';
    default:
      return '/';
  }
}

CConnection::CConnection(uint64_t id, int32_t channelType, bool standalone)
    : id_(id), channelType_(channelType), standalone_(standalone) {
  sendFrame_.resize(kFrameHeaderSize + kTransferBufferSize);
}

CConnection::~CConnection() {
  close();
}

CConnection* CConnection::create(int32_t channelType, bool standalone) {
  LiveConnections& all = liveConnections();
  std::lock_guard<std::mutex> hold(all.lock);
  auto* connection = new CConnection(all.nextId++, channelType, standalone);
  all.live.insert(connection);
  return connection;
}

CConnection* CConnection::acquire(const void* handle) {
  if (handle == nullptr) return nullptr;
  LiveConnections& all = liveConnections();
  std::lock_guard<std::mutex> hold(all.lock);
  auto it = all.live.find(static_cast<const CConnection*>(handle));
  if (it == all.live.end()) return nullptr;
  auto* connection = const_cast<CConnection*>(*it);
  connection->references_.fetch_add(1);
  return connection;
}

void CConnection::addReference() {
  references_.fetch_add(1);
}

void CConnection::release() {
  {
    LiveConnections& all = liveConnections();
    std::lock_guard<std::mutex> hold(all.lock);
    if (references_.fetch_sub(1) != 1) return;
    all.live.erase(this);
  }
  delete this;
}

void CConnection::attachChannel(ClientHandle handle) {
  {
    std::unique_lock<std::shared_mutex> hold(channelLock_);
    handle_ = handle;
  }
  alive_ = true;
  receiver_ = std::thread([this] { receiveLoop(); });
}

void CConnection::setCaps(const FT_CAPS& caps) {
  caps_ = caps;
  ostype_ = ostypeOf(caps);
  computerName_.assign(caps.computerName, strnlen(caps.computerName, sizeof caps.computerName));
}

void CConnection::setAddress(std::string formatted, std::string requested) {
  address_ = std::move(formatted);
  requested_ = std::move(requested);
}

void CConnection::setNames(std::string machine, std::string user) {
  std::lock_guard<std::mutex> hold(stateLock_);
  machineName_ = std::move(machine);
  userName_ = std::move(user);
}

bool CConnection::sendFramed(const void* message, uint32_t length) {
  if (linkLost_ || length > kTransferBufferSize) return false;
  std::shared_lock<std::shared_mutex> channel(channelLock_);
  if (handle_ == nullptr) return false;
  std::lock_guard<std::mutex> hold(sendLock_);
  const uint32_t frameLength = length + kFrameHeaderSize;
  sendFrame_[0] = 11;
  sendFrame_[1] = static_cast<uint8_t>(frameLength & 0xFF);
  sendFrame_[2] = static_cast<uint8_t>(frameLength >> 8);
  sendFrame_[3] = static_cast<uint8_t>(channelType_);
  std::memcpy(sendFrame_.data() + kFrameHeaderSize, message, length);
  return SendBuffer(handle_, sendFrame_.data(), static_cast<int32_t>(frameLength)) > 0;
}

void CConnection::receiveLoop() {
  std::vector<uint8_t> buffer(kTransferBufferSize);
  const ClientHandle handle = handle_;  // closed only after this thread has ended
  while (!stopReceive_) {
    const int32_t n =
        RecvBuffer(handle, buffer.data(), static_cast<int32_t>(buffer.size()), kReceiveTimeoutMs);
    if (stopReceive_) break;
    if (deferredDrop_ && references_.load() <= 2) {
      deferredDrop_ = false;
      if (!waitWhileOpen(kDeferredDropDelayMs)) break;
      ConnectionTable::instance().requestDrop(id_);
    }
    if (n == 0) continue;
    if (n == ZEL_NOTIFY_CONNECTION_LOST || n == ZEL_NOTIFY_SESSION_ENDED) {
      linkLost_ = true;
      break;
    }
    if (n == ZEL_NOTIFY_ONLY_FILE_TRANSFER) {
      if (!standalone_) {
        if (references_.load() < 3) {
          ConnectionTable::instance().requestDrop(id_);
        } else {
          deferredDrop_ = true;
        }
      }
      continue;
    }
    if (n < 0) continue;
    const WalkResult walked =
        walkReceived(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)),
                     [](std::span<const uint8_t> message) {
                       FTReceiveData(message.data(), static_cast<uint32_t>(message.size()));
                     });
    if (walked.discardedBytes > 0) {
      LogClientMessageEx(filesTextTable(), handle, ZEL_MESSAGE_WARNING,
                         text_number::kMalformedMessage, address_.c_str(),
                         static_cast<int32_t>(walked.discardedBytes));
    }
  }
  alive_ = false;
  if (!stopReceive_) ConnectionTable::instance().requestDrop(id_);
}

void CConnection::stopReceiving() {
  stopReceive_ = true;
  if (receiver_.joinable() && receiver_.get_id() != std::this_thread::get_id()) receiver_.join();
}

void CConnection::close() {
  std::lock_guard<std::mutex> closing(closeLock_);
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    closed_ = true;
  }
  closedChanged_.notify_all();
  if (linkLost_) {
    // Nothing can reach the agent any more: the channel goes first, so that
    // it is free again by the time the copies that closing the engine's
    // session stops have told their callers.
    stopReceiving();
    closeChannel();
  }
  // The engine's session, while its replies can still arrive when the link
  // lives: closing it stops its copies and says goodbye to the agent (at
  // once when the link is gone, since nothing can be sent then).
  {
    std::lock_guard<std::mutex> hold(sessionLock_);
    if (FT_SESSION* session = session_.exchange(nullptr)) FTCloseSession(session);
  }
  stopReceiving();
  closeChannel();
}

void CConnection::closeChannel() {
  ClientHandle handle = nullptr;
  {
    std::unique_lock<std::shared_mutex> hold(channelLock_);
    std::swap(handle, handle_);
  }
  if (handle != nullptr) CloseClientHandle(handle);
}

bool CConnection::closed() const {
  std::lock_guard<std::mutex> hold(stateLock_);
  return closed_;
}

bool CConnection::waitWhileOpen(uint32_t ms) {
  std::unique_lock<std::mutex> hold(stateLock_);
  return !closedChanged_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return closed_; });
}

}  // namespace zel::ftbrowser
