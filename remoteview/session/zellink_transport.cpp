#include "remoteview/session/zellink_transport.h"

#include <algorithm>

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

int32_t ZellinkTransport::request(std::span<uint8_t> buffer, int32_t requestLength,
                                  int32_t replyLimit, int32_t timeoutMs) {
  if (requestLength <= 0 || size_t(requestLength) > buffer.size()) return 0;
  const int32_t limit = std::min<int32_t>(replyLimit, int32_t(buffer.size()));
  return MakeRequestToUser(handle_, buffer.data(), requestLength, limit, timeoutMs);
}

void ZellinkTransport::cancelRequest() {
  CancelTNMPRequest(handle_);
}

int32_t ZellinkTransport::codePage() {
  return GetClientCodePage(handle_);
}

int32_t ZellinkTransport::architecture() {
  return GetClientArchitectureType(handle_);
}

uint8_t ZellinkTransport::loadedCodeType() {
  return uint8_t(GetLoadedCodeType(handle_));
}

void ZellinkTransport::setLoadedCodeType(uint8_t codeType) {
  SetLoadedCodeType(handle_, codeType);
}

int32_t ZellinkTransport::downloadCode(uint8_t codeType) {
  return DownLoadNewCode(codeType, handle_);
}

}  // namespace zel::remoteview
