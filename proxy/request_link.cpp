#include "proxy/request_link.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"
#include "shared/codes.h"
#include "shared/tnmp_exchange.h"

namespace zel::proxy {

RequestLink::RequestLink(const RequestLinkParts& parts) : parts_(parts) {}

RequestLink::~RequestLink() {
  // The transports stop the thread before their own parts go.
  stop();
  if (cancelFd_ >= 0) close(cancelFd_);
  if (parts_.socket >= 0) close(parts_.socket);
}

bool RequestLink::start() {
  cancelFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (cancelFd_ < 0) return false;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void RequestLink::stop() {
  if (!thread_.joinable()) return;
  stop_.store(true);
  uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(cancelFd_, &one, sizeof one);
  kernel::set_event(parts_.transactionRequest);
  thread_.join();
}

void RequestLink::run() {
  while (!stop_.load()) {
    kernel::WaitResult woken = kernel::wait_one(parts_.transactionRequest, kernel::kInfinite);
    if (stop_.load()) break;
    if (woken.status != kernel::WaitStatus::kSignalled) {
      // The event is gone: no client can reach this thread any more.
      break;
    }
    serveOne();
  }
}

void RequestLink::answer(bool valid, uint32_t length) {
  parts_.area->transactionLength = valid ? length : 0;
  parts_.area->transactionReplyValid = valid ? 1 : 0;
  up_.store(valid);
  kernel::set_event(parts_.transactionReply);
}

void RequestLink::logText(uint32_t text, int error) const {
  parts_.log->add(shared::message_flags::kInformation, parts_.texts->format(text, {error}));
}

void RequestLink::serveOne() {
  shared::SessionArea& area = *parts_.area;
  // Copy the request out first: the area belongs to other processes too.
  uint32_t length = area.transactionLength;
  if (length == 0 || length > shared::kTransactionBufferSize) {
    answer(false, 0);
    return;
  }
  std::array<uint8_t, shared::kTransactionBufferSize> request;
  std::memcpy(request.data(), area.transactionBuffer, length);
  std::array<uint8_t, shared::kTransactionBufferSize> reply;
  std::optional<size_t> replyLength;
  {
    std::lock_guard lock(exchangeLock_);
    replyLength = exchangeLocked(std::span<const uint8_t>(request.data(), length), reply);
  }
  if (!replyLength) {
    answer(false, 0);
    return;
  }
  std::memcpy(area.transactionBuffer, reply.data(), *replyLength);
  answer(true, static_cast<uint32_t>(*replyLength));
}

std::optional<std::vector<uint8_t>> RequestLink::exchange(std::span<const uint8_t> request,
                                                          uint32_t limitMs) {
  std::array<uint8_t, shared::kTransactionBufferSize> reply;
  std::lock_guard lock(exchangeLock_);
  std::optional<size_t> length = exchangeLocked(request, reply, limitMs);
  up_.store(length.has_value());
  if (!length) return std::nullopt;
  return std::vector<uint8_t>(reply.begin(), reply.begin() + static_cast<ptrdiff_t>(*length));
}

std::optional<size_t> RequestLink::exchangeLocked(std::span<const uint8_t> request,
                                                  std::span<uint8_t> reply, uint32_t limitMs) {
  if (stop_.load() || limitMs == 0) return std::nullopt;
  int timeoutMs = parts_.replyTimeoutMs != 0 ? static_cast<int>(parts_.replyTimeoutMs)
                                             : replyTimeoutMs(request);
  timeoutMs = static_cast<int>(std::min<int64_t>(timeoutMs, limitMs));
  return exchangeWithAgent(request, reply, timeoutMs);
}

}  // namespace zel::proxy
