// The console's side of file transfer over the session transport, as the
// file-transfer browser's connection does it: one channel of a session
// opened and connected through zellink, a receive thread that walks each
// received body frame by frame and hands every message to the engine, and
// the engine's transport callback, which sends each message in a tool frame
// of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ftengine/zelcopy.h"
#include "transport/zellink.h"

namespace zel::testing {

// The console's side: one transport channel and the receive thread that
// hands every file-transfer message to the engine.
class TransportHost {
 public:
  explicit TransportHost(const std::string& address) {
    int32_t code = 0;
    handle_ = GetClientHandleEx(address.c_str(), 3, 0, &code);
    if (handle_ == nullptr) return;
    connected_ = ConnectToClient(handle_, nullptr, 0) == 0;
    if (connected_) receiver_ = std::thread([this] { receive(); });
  }
  ~TransportHost() {
    stop_ = true;
    if (receiver_.joinable()) receiver_.join();
    if (handle_ != nullptr) CloseClientHandle(handle_);
  }
  bool connected() const { return connected_; }

  static int callback(FT_SESSION*, int type, void* data, uint32_t length, void* user) {
    auto* host = static_cast<TransportHost*>(user);
    if (type == FTCB_OPEN) return 1;
    if (type != FTCB_SEND || host == nullptr) return type == FTCB_FILE || type == FTCB_DRIVE;
    // One frame per message: byte 11, the frame length, the channel.
    std::lock_guard<std::mutex> hold(host->sendLock_);
    host->frame_.resize(length + 4);
    host->frame_[0] = 11;
    host->frame_[1] = static_cast<uint8_t>((length + 4) & 0xFF);
    host->frame_[2] = static_cast<uint8_t>((length + 4) >> 8);
    host->frame_[3] = 3;
    std::memcpy(host->frame_.data() + 4, data, length);
    return SendBuffer(host->handle_, host->frame_.data(), static_cast<int32_t>(length + 4)) > 0;
  }

 private:
  void receive() {
    std::vector<uint8_t> buffer(65536);
    while (!stop_) {
      const int32_t n =
          RecvBuffer(handle_, buffer.data(), static_cast<int32_t>(buffer.size()), 200);
      if (n <= 0) continue;
      // Routed bodies: 0xBD, the frame length, the channel, the message.
      size_t at = 0;
      while (at + 4 <= static_cast<size_t>(n)) {
        const size_t length = buffer[at + 1] | (buffer[at + 2] << 8);
        if (length < 4 || at + length > static_cast<size_t>(n)) break;
        FTReceiveData(buffer.data() + at + 4, static_cast<uint32_t>(length - 4));
        at += length;
      }
    }
  }

  ClientHandle handle_ = nullptr;
  bool connected_ = false;
  std::atomic<bool> stop_{false};
  std::thread receiver_;
  std::mutex sendLock_;
  std::vector<uint8_t> frame_;
};

}  // namespace zel::testing
