// The session transport over a zellink handle of the remote-control channel.
#pragma once

#include "remoteview/session/view_transport.h"
#include "transport/zellink.h"

namespace zel::remoteview {

class ZellinkTransport final : public ViewTransport {
 public:
  // Uses `handle` without owning it; the control closes it.
  explicit ZellinkTransport(ClientHandle handle) : handle_(handle) {}

  int32_t receive(std::span<uint8_t> buffer, int32_t timeoutMs) override;
  void wakeReceive() override;
  bool send(std::span<const uint8_t> message) override;
  void reset() override;
  int32_t osType() override;
  int32_t version() override;
  int32_t protocolType() override;
  void resetSecurity() override;
  int32_t request(std::span<uint8_t> buffer, int32_t requestLength, int32_t replyLimit,
                  int32_t timeoutMs) override;
  void cancelRequest() override;
  int32_t codePage() override;
  int32_t architecture() override;
  uint8_t loadedCodeType() override;
  void setLoadedCodeType(uint8_t codeType) override;
  int32_t downloadCode(uint8_t codeType) override;

 private:
  ClientHandle handle_;
};

}  // namespace zel::remoteview
