// What the session loop needs of the session transport: the remote-control
// channel's receive, send and reset, and the agent's figures. The control
// runs it over a zellink handle; tests and the replay tools feed messages
// in-process.
#pragma once

#include <cstdint>
#include <span>

namespace zel::remoteview {

// Results of receive() besides a message length (> 0) and 0 (nothing within
// the time-out).
inline constexpr int32_t kReceiveFailed = -1;      // the session is gone
inline constexpr int32_t kReceiveViewReset = -2;   // the agent reset the view connection
inline constexpr int32_t kReceiveSessionEnd = -3;  // the agent ended the session

// Agent OS types the loop tells apart.
inline constexpr int32_t kOsNoHandle = 8;
inline constexpr int32_t kOsType4 = 4;
inline constexpr int32_t kOsTextMode = 16;

class ViewTransport {
 public:
  virtual ~ViewTransport() = default;
  // One message into `buffer` (cut to its size), waiting at most timeoutMs.
  virtual int32_t receive(std::span<uint8_t> buffer, int32_t timeoutMs) = 0;
  // Ends the receive() wait in progress, or the next one when none is, as
  // though its time-out had passed; a message already waiting is still
  // received first. Any thread; several wakes before that wait end it once.
  virtual void wakeReceive() = 0;
  // Sends one message; false when it could not be sent.
  virtual bool send(std::span<const uint8_t> message) = 0;
  virtual void reset() = 0;
  virtual int32_t osType() = 0;
  virtual int32_t version() = 0;
  virtual int32_t protocolType() = 0;
  virtual void resetSecurity() = 0;
};

}  // namespace zel::remoteview
