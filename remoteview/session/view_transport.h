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

  // The exchange with a text-mode agent, which sends no display orders: a
  // request/reply transaction on the request link. The first requestLength
  // bytes of `buffer` go out; the reply (at most replyLimit bytes, and no
  // more than the buffer holds) overwrites them. Returns the reply's length,
  // 0 when none came, or kNoRequestLink when this transport has none.
  virtual int32_t request(std::span<uint8_t> buffer, int32_t requestLength, int32_t replyLimit,
                          int32_t timeoutMs);
  // Ends a request in progress (the session is stopping). Any thread.
  virtual void cancelRequest() {}
  virtual int32_t codePage() { return 0; }
  virtual int32_t architecture() { return 0; }
  // The agent code the agent holds, and sending the block a video mode
  // needs (0 when the agent holds it or takes none).
  virtual uint8_t loadedCodeType() { return 0xFF; }
  virtual void setLoadedCodeType(uint8_t) {}
  virtual int32_t downloadCode(uint8_t) { return 0; }
};

inline constexpr int32_t kNoRequestLink = -1;

inline int32_t ViewTransport::request(std::span<uint8_t>, int32_t, int32_t, int32_t) {
  return kNoRequestLink;
}

}  // namespace zel::remoteview
