#include "ftengine/engine/ft_exchange.h"

#include "ftengine/wire/ft_status.h"

namespace zel::ftengine {

std::int32_t exchange(FtQueue* queue, const SendMessage& send,
                      std::span<const std::uint8_t> request, std::span<std::uint8_t> reply,
                      std::size_t& replyLength, std::chrono::milliseconds timeout) {
  replyLength = 0;
  if (queue == nullptr) return FTERR_RECEIVE;
  if (queue->hasData()) queue->flush();
  if (!send(request)) return FTERR_SEND;
  switch (queue->waitForData(timeout)) {
    case FtQueue::Wait::Ready:
      break;
    case FtQueue::Wait::TimedOut:
      return FTERR_TIMEOUT;
    case FtQueue::Wait::Woken:
      return FTERR_PROTOCOL;
  }
  std::size_t length = 0;
  if (queue->take(reply, length) != FtQueue::Take::Taken) {
    queue->flush();
    return FTERR_RECEIVE;
  }
  replyLength = length;
  return FT_OK;
}

}  // namespace zel::ftengine
