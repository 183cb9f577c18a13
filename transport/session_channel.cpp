#include "transport/session_channel.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/kernel/event.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/process.h"
#include "platform/kernel/section.h"
#include "platform/kernel/semaphore.h"
#include "platform/kernel/wait.h"
#include "shared/agent_requests.h"
#include "shared/codes.h"
#include "shared/object_names.h"
#include "transport/call_guard.h"
#include "transport/certificate_negotiation.h"
#include "transport/proxy_waits.h"

namespace zel::transport {

namespace {

// Time given to a receiver of this process to wake up and see the handle close.
constexpr auto kReceiverWakePause = std::chrono::milliseconds(10);
// Waits of the end-session exchange.
constexpr uint32_t kEndSessionTimeoutMs = 10000;
// The transaction mark of a request the proxy has not answered yet; the
// proxy writes 0 or 1 over it with its answer.
constexpr uint32_t kTransactionPending = 2;

void closeIfOpen(kernel::Handle& handle) {
  if (handle != kernel::kNullHandle) kernel::close_handle(handle);
  handle = kernel::kNullHandle;
}

}  // namespace

SessionChannel::SessionChannel(const shared::ClientAddress& address, int32_t channel,
                               bool noPermissionPrompt)
    : address_(address),
      formatted_(shared::formatClientAddress(address)),
      channel_(channel),
      noPermissionPrompt_(noPermissionPrompt) {}

SessionChannel::~SessionChannel() {
  unbind();
  closeIfOpen(receiveWake_);
}

bool SessionChannel::bind(uint32_t proxyProcessId, uint32_t proxySection) {
  if (!shared::isValidChannel(channel_)) return false;
  proxySection_ = proxySection;
  if (receiveWake_ == kernel::kNullHandle) {
    receiveWake_ = kernel::create_event(kernel::EventReset::kAuto, false);
  }
  cancelEvent_ = kernel::create_event(kernel::EventReset::kManual, false);
  addressMutex_ = kernel::create_mutex(false, formatted_);
  proxyProcess_ = kernel::open_process(proxyProcessId);
  section_ = kernel::duplicate_handle(proxyProcessId, proxySection);
  if (receiveWake_ == kernel::kNullHandle || cancelEvent_ == kernel::kNullHandle ||
      addressMutex_ == kernel::kNullHandle || proxyProcess_ == kernel::kNullHandle ||
      section_ == kernel::kNullHandle ||
      kernel::section_size(section_) < shared::kSessionAreaSize) {
    unbind();
    return false;
  }
  area_ = static_cast<shared::SessionArea*>(kernel::map_view(section_));
  if (area_ == nullptr) {
    unbind();
    return false;
  }
  requestEvent_ = kernel::duplicate_handle(proxyProcessId, area_->requestEvent);
  replyEvent_ = kernel::duplicate_handle(proxyProcessId, area_->replyEvent);
  mutex_ = kernel::duplicate_handle(proxyProcessId, area_->mutex);
  transactionRequestEvent_ =
      kernel::duplicate_handle(proxyProcessId, area_->transactionRequestEvent);
  transactionReplyEvent_ = kernel::duplicate_handle(proxyProcessId, area_->transactionReplyEvent);
  receiveSemaphore_ = kernel::duplicate_handle(proxyProcessId, area_->receiveSemaphore[channel_]);
  connectMutex_ = kernel::create_mutex(false, shared::connectMutexName(proxySection));
  if (requestEvent_ == kernel::kNullHandle || replyEvent_ == kernel::kNullHandle ||
      mutex_ == kernel::kNullHandle || transactionRequestEvent_ == kernel::kNullHandle ||
      transactionReplyEvent_ == kernel::kNullHandle || receiveSemaphore_ == kernel::kNullHandle ||
      connectMutex_ == kernel::kNullHandle) {
    unbind();
    return false;
  }
  return true;
}

void SessionChannel::unbind() {
  // A handle that was closed woke its receiver then, and no call uses it now.
  if (receiveSemaphore_ != kernel::kNullHandle && !std::exchange(receiverReleased_, false)) {
    kernel::release_semaphore(receiveSemaphore_);
    std::this_thread::sleep_for(kReceiverWakePause);
  }
  closeIfOpen(connectMutex_);
  closeIfOpen(receiveSemaphore_);
  closeIfOpen(transactionReplyEvent_);
  closeIfOpen(transactionRequestEvent_);
  closeIfOpen(mutex_);
  closeIfOpen(replyEvent_);
  closeIfOpen(requestEvent_);
  if (area_ != nullptr) kernel::unmap_view(area_);
  area_ = nullptr;
  closeIfOpen(section_);
  closeIfOpen(proxyProcess_);
  closeIfOpen(addressMutex_);
  closeIfOpen(cancelEvent_);
}

void SessionChannel::markClosing() {
  closing_ = true;
  if (area_ != nullptr) area_->closing = 1;
}

SessionReply SessionChannel::request(int32_t code,
                                     const std::function<void(shared::SessionArea&)>& write,
                                     const std::function<void(const shared::SessionArea&)>& read,
                                     SessionTimeouts timeouts) {
  if (callsEnded_) return {};
  return runAreaRequest(area_, {mutex_, requestEvent_, replyEvent_, proxyProcess_}, code, write,
                        read, timeouts);
}

uint32_t SessionChannel::transact(uint8_t* buffer, uint32_t requestLength, uint32_t maxReply,
                                  uint32_t timeoutMs) {
  if (buffer == nullptr || requestLength == 0 || requestLength > shared::kTransactionBufferSize ||
      area_ == nullptr || callsEnded_) {
    return 0;
  }
  lastExchangeCancelled_ = false;
  const WaitOutcome owned = waitOnProxy(addressMutex_, proxyProcess_, cancelEvent_, timeoutMs);
  if (owned != WaitOutcome::kObject) {
    // An abandoned mutex is owned all the same, but the exchange it guarded
    // may have been left half done: give it back and fail.
    if (owned == WaitOutcome::kAbandoned) kernel::release_mutex(addressMutex_);
    return 0;
  }
  if (area_->transactionReplyValid == kTransactionPending) {
    // An exchange given up by its caller (of any process) is still with the
    // proxy, which writes its answer into the buffer when it comes.
    if (waitOnProxy(transactionReplyEvent_, proxyProcess_, cancelEvent_, timeoutMs) !=
        WaitOutcome::kObject) {
      kernel::release_mutex(addressMutex_);
      return 0;
    }
  } else {
    drainStaleSignal(transactionReplyEvent_);
  }
  area_->transactionReplyValid = kTransactionPending;
  area_->transactionLength = requestLength;
  std::memcpy(area_->transactionBuffer, buffer, requestLength);
  kernel::set_event(transactionRequestEvent_);
  uint32_t length = 0;
  const WaitOutcome answered =
      waitOnProxy(transactionReplyEvent_, proxyProcess_, cancelEvent_, timeoutMs);
  lastExchangeCancelled_ = answered == WaitOutcome::kInterrupted;
  if (answered == WaitOutcome::kObject && area_->transactionReplyValid == 1) {
    const uint32_t replyLength = area_->transactionLength;
    if (replyLength >= 1 && replyLength <= maxReply &&
        replyLength <= shared::kTransactionBufferSize) {
      std::memcpy(buffer, area_->transactionBuffer, replyLength);
      length = replyLength;
    }
  }
  kernel::release_mutex(addressMutex_);
  return length;
}

void SessionChannel::endSession() {
  if (area_ == nullptr || (area_->negotiated != 1 && !negotiationCancelled_)) return;
  std::vector<uint8_t> request = shared::encodeEndSession();
  // While certificate security holds, the request travels signed.
  const bool wrapped = area_->securityType == shared::security_type::kCertificate;
  if (wrapped) {
    std::optional<std::vector<uint8_t>> signedRequest = wrapRequest(*area_, request);
    if (!signedRequest) return;
    request = std::move(*signedRequest);
  }
  std::vector<uint8_t> buffer(std::max<size_t>(request.size(), shared::kTransactionBufferSize));
  std::copy(request.begin(), request.end(), buffer.begin());
  // A session the agent did not hear end stays negotiated, so that the
  // next close tries again.
  const uint32_t length = transact(buffer.data(), static_cast<uint32_t>(request.size()),
                                   static_cast<uint32_t>(buffer.size()), kEndSessionTimeoutMs);
  if (length == 0) return;
  if (wrapped && !unwrapReply(std::span<const uint8_t>(buffer.data(), length))) return;
  area_->negotiated = 0;
  negotiationCancelled_ = false;
}

bool SessionChannel::waitForEntry(uint32_t timeoutMs, bool& failed) {
  failed = false;
  // The lowest index wins among signalled objects: a dead proxy first, then
  // an announced entry, and only then a wake.
  const std::array<kernel::Handle, 3> handles{proxyProcess_, receiveSemaphore_, receiveWake_};
  const kernel::WaitResult result = kernel::wait_any(handles, timeoutMs);
  switch (result.status) {
    case kernel::WaitStatus::kTimeout:
      return false;
    case kernel::WaitStatus::kSignalled:
    case kernel::WaitStatus::kAbandoned:
      if (result.index == 1) return true;
      if (result.index == 2) return false;
      break;
    case kernel::WaitStatus::kFailed:
      break;
  }
  failed = true;
  return false;
}

void SessionChannel::wakeReceiver() {
  if (receiveWake_ != kernel::kNullHandle) kernel::set_event(receiveWake_);
}

bool SessionChannel::lockConnect(uint32_t timeoutMs) {
  if (connectMutex_ == kernel::kNullHandle) return false;
  return acquired(waitOnProxy(connectMutex_, proxyProcess_, cancelEvent_, timeoutMs));
}

void SessionChannel::unlockConnect() {
  if (connectMutex_ != kernel::kNullHandle) kernel::release_mutex(connectMutex_);
}

bool SessionChannel::pause(uint32_t ms) {
  if (cancelEvent_ == kernel::kNullHandle) return false;
  // Nothing signals the cancel event for good, so waiting on it is a
  // sleep that a cancel or the proxy's end cuts short.
  return waitOnProxy(cancelEvent_, proxyProcess_, kernel::kNullHandle, ms) == WaitOutcome::kTimeout;
}

bool SessionChannel::rebind(uint32_t proxyProcessId, uint32_t proxySection) {
  SessionChannel fresh(address_, channel_, noPermissionPrompt_);
  if (!fresh.bind(proxyProcessId, proxySection)) return false;
  // Another thread's call may still be inside the old area (a receive of
  // the same handle): the old binding goes once the calls in flight now
  // have returned. A receiver waiting on the old semaphore is woken now, as
  // an unbind would, and goes on with the new binding.
  auto old = std::make_shared<SessionChannel>(address_, channel_, noPermissionPrompt_);
  old->takeBinding(*this);
  old->wakeReceiverForClose();
  retireAfterCalls(std::move(old));
  takeBinding(fresh);
  closing_ = false;
  return true;
}

void SessionChannel::takeBinding(SessionChannel& other) {
  proxySection_ = other.proxySection_;
  cancelEvent_ = std::exchange(other.cancelEvent_, kernel::kNullHandle);
  addressMutex_ = std::exchange(other.addressMutex_, kernel::kNullHandle);
  proxyProcess_ = std::exchange(other.proxyProcess_, kernel::kNullHandle);
  section_ = std::exchange(other.section_, kernel::kNullHandle);
  area_ = std::exchange(other.area_, nullptr);
  requestEvent_ = std::exchange(other.requestEvent_, kernel::kNullHandle);
  replyEvent_ = std::exchange(other.replyEvent_, kernel::kNullHandle);
  mutex_ = std::exchange(other.mutex_, kernel::kNullHandle);
  transactionRequestEvent_ = std::exchange(other.transactionRequestEvent_, kernel::kNullHandle);
  transactionReplyEvent_ = std::exchange(other.transactionReplyEvent_, kernel::kNullHandle);
  receiveSemaphore_ = std::exchange(other.receiveSemaphore_, kernel::kNullHandle);
  connectMutex_ = std::exchange(other.connectMutex_, kernel::kNullHandle);
}

void SessionChannel::cancel() {
  if (closing_ || cancelEvent_ == kernel::kNullHandle) return;
  cancels_.fetch_add(1);
  kernel::pulse_event(cancelEvent_);
}

void SessionChannel::endCallsForClose() {
  callsEnded_ = true;
  cancels_.fetch_add(1);
  if (cancelEvent_ != kernel::kNullHandle) kernel::set_event(cancelEvent_);
  wakeReceiverForClose();
}

void SessionChannel::wakeReceiverForClose() {
  if (receiveSemaphore_ != kernel::kNullHandle && !receiverReleased_) {
    kernel::release_semaphore(receiveSemaphore_);
    receiverReleased_ = true;
    // A receiver of this process returns before the proxy hears of the close.
    std::this_thread::sleep_for(kReceiverWakePause);
  }
}

}  // namespace zel::transport
