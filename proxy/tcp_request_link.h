// The request link over the TCP connection to the agent's request port. Each
// exchange first empties the socket (a late reply of an earlier request is
// dropped there), then sends the request frame and reads the reply frame.
// After a failed send the connection is out of step for good: later
// exchanges fail at once.
#pragma once

#include "proxy/request_link.h"

namespace zel::proxy {

class TcpRequestLink final : public RequestLink {
 public:
  explicit TcpRequestLink(const RequestLinkParts& parts) : RequestLink(parts) {}
  ~TcpRequestLink() override { stop(); }
  TcpRequestLink(const TcpRequestLink&) = delete;
  TcpRequestLink& operator=(const TcpRequestLink&) = delete;

 private:
  std::optional<size_t> exchangeWithAgent(std::span<const uint8_t> request,
                                          std::span<uint8_t> reply, int timeoutMs) override;

  bool socketBroken_ = false;  // under the exchange lock
};

}  // namespace zel::proxy
