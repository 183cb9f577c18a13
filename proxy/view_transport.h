// What a session does with its view link, whatever carries it: a TCP
// connection (TcpViewLink) or datagrams (datagram::DatagramViewLink).
#pragma once

#include <cstdint>
#include <span>

namespace zel::proxy {

class ViewTransport {
 public:
  virtual ~ViewTransport() = default;
  // Sends one body; its length when it went out whole, else -1.
  virtual int32_t send(std::span<const uint8_t> body) = 0;
  // Sends one of the one-byte control messages (3, 6 or 7).
  virtual bool sendControl(uint8_t code) = 0;
  // The view link state is 1 (connected).
  virtual bool connected() const = 0;
  // The agent was told to pause the remote view at least once.
  virtual bool paused() const = 0;
  virtual void markPaused() = 0;
  // Ends the link and its thread; `discardUnsent` drops what the agent has
  // not taken yet.
  virtual void close(bool discardUnsent) = 0;
};

}  // namespace zel::proxy
