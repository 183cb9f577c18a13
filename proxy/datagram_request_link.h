// The request link of a UDP session: each request goes out as one datagram
// to the agent's request endpoint, and the link waits up to 10 s for a
// datagram that answers it (see answersRequest). Any other datagram, or one
// from another sender, is dropped and the request sent again; after four of
// them the exchange fails. A reply is taken whole, up to the 8,192 bytes of
// the transaction buffer.
#pragma once

#include <netinet/in.h>

#include "proxy/request_link.h"
#include "shared/client_address.h"

namespace zel::proxy {

// A UDP socket bound to any local address and port; -1 on failure.
int openDatagramSocket();

// The UDP endpoint of an IPv4 address.
sockaddr_in udpEndpoint(const shared::ClientAddress& address);

class DatagramRequestLink final : public RequestLink {
 public:
  // The socket of `parts` is a datagram socket; `agent` the request endpoint.
  DatagramRequestLink(const RequestLinkParts& parts, const shared::ClientAddress& agent);
  // The same with the request endpoint given (an IPX agent's mapped one).
  DatagramRequestLink(const RequestLinkParts& parts, const sockaddr_in& agent)
      : RequestLink(parts), agent_(agent) {}
  ~DatagramRequestLink() override { stop(); }
  DatagramRequestLink(const DatagramRequestLink&) = delete;
  DatagramRequestLink& operator=(const DatagramRequestLink&) = delete;

 private:
  std::optional<size_t> exchangeWithAgent(std::span<const uint8_t> request,
                                          std::span<uint8_t> reply, int timeoutMs) override;
  // Every datagram exchange waits 10 s, NT token chunks included.
  int replyTimeoutMs(std::span<const uint8_t>) const override {
    return shared::kTnmpReplyTimeoutMs;
  }
  bool sendRequest(std::span<const uint8_t> request);

  sockaddr_in agent_{};
};

}  // namespace zel::proxy
