#include "proxy/tcp_request_link.h"

#include <cerrno>

#include "shared/tnmp_exchange.h"

namespace zel::proxy {

std::optional<size_t> TcpRequestLink::exchangeWithAgent(std::span<const uint8_t> request,
                                                        std::span<uint8_t> reply, int timeoutMs) {
  if (socketBroken_) return std::nullopt;
  // The thread sleeps until the reply comes: looking for it without sleeping
  // takes the processor from the agent (or the tool) that is to answer.
  shared::TnmpExchangeResult result =
      shared::exchangeTnmp(parts_.socket, request, reply, timeoutMs, cancelFd());
  using shared::TnmpExchangeStatus;
  switch (result.status) {
    case TnmpExchangeStatus::Ok:
      return result.replyLength;
    case TnmpExchangeStatus::SendFailed:
      socketBroken_ = true;
      logText(text_id::kTnmpSendFailed, result.error);
      break;
    case TnmpExchangeStatus::InvalidHeader:
      parts_.log->add(shared::message_flags::kInformation,
                      std::string(parts_.texts->text(text_id::kTnmpInvalidHeader)));
      break;
    case TnmpExchangeStatus::ReceiveFailed:
      logText(text_id::kTnmpReceiveFailed, result.error);
      break;
    case TnmpExchangeStatus::TooLong:
      // The reply was read to its end (the stream stays in step) but cannot
      // be stored in the transaction buffer.
      logText(text_id::kTnmpReceiveFailed, EMSGSIZE);
      break;
    case TnmpExchangeStatus::TimedOut:
    case TnmpExchangeStatus::Cancelled:
      break;
  }
  return std::nullopt;
}

}  // namespace zel::proxy
