#include "remoteview/session/zellink_transport.h"

namespace zel::remoteview {

int32_t ZellinkTransport::receive(std::span<uint8_t> buffer, int32_t timeoutMs) {
  return RecvBuffer(handle_, buffer.data(), int32_t(buffer.size()), timeoutMs);
}

void ZellinkTransport::wakeReceive() {
  WakeRecvBuffer(handle_);
}

bool ZellinkTransport::send(std::span<const uint8_t> message) {
  return SendBuffer(handle_, message.data(), int32_t(message.size())) == 1;
}

void ZellinkTransport::reset() {
  ResetClientHandle(handle_);
}

int32_t ZellinkTransport::osType() {
  return GetClientOSType(handle_);
}

int32_t ZellinkTransport::version() {
  return GetClientVersion(handle_);
}

int32_t ZellinkTransport::protocolType() {
  return GetClientProtocolType(handle_);
}

void ZellinkTransport::resetSecurity() {
  ResetClientSecurity(handle_);
}

}  // namespace zel::remoteview
