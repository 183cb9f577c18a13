// A transport that passes every call on to another one; wrappers that watch
// or record some calls derive from it and override those.
#pragma once

#include "remoteview/session/view_transport.h"

namespace zel::remoteview {

class ForwardingTransport : public ViewTransport {
 public:
  explicit ForwardingTransport(ViewTransport& inner) : inner_(inner) {}

  int32_t receive(std::span<uint8_t> buffer, int32_t timeoutMs) override {
    return inner_.receive(buffer, timeoutMs);
  }
  void wakeReceive() override { inner_.wakeReceive(); }
  bool send(std::span<const uint8_t> message) override { return inner_.send(message); }
  void reset() override { inner_.reset(); }
  int32_t osType() override { return inner_.osType(); }
  int32_t version() override { return inner_.version(); }
  int32_t protocolType() override { return inner_.protocolType(); }
  void resetSecurity() override { inner_.resetSecurity(); }
  int32_t request(std::span<uint8_t> buffer, int32_t requestLength, int32_t replyLimit,
                  int32_t timeoutMs) override {
    return inner_.request(buffer, requestLength, replyLimit, timeoutMs);
  }
  void cancelRequest() override { inner_.cancelRequest(); }
  int32_t codePage() override { return inner_.codePage(); }
  int32_t architecture() override { return inner_.architecture(); }
  uint8_t loadedCodeType() override { return inner_.loadedCodeType(); }
  void setLoadedCodeType(uint8_t codeType) override { inner_.setLoadedCodeType(codeType); }
  int32_t downloadCode(uint8_t codeType) override { return inner_.downloadCode(codeType); }

 protected:
  ViewTransport& inner_;
};

}  // namespace zel::remoteview
