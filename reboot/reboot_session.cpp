#include "reboot/reboot_session.h"

#include <utility>
#include <vector>

#include "platform/kernel/event.h"
#include "platform/kernel/handle.h"
#include "platform/texts/code_page.h"
#include "platform/texts/printf_format.h"
#include "reboot/reboot_wire.h"
#include "reboot/restart_texts.h"

namespace zel::reboot {

namespace {

// The kinds of the session log.
constexpr uint32_t kLogInformation = 0x40;
constexpr uint32_t kLogWarning = 0x30;
constexpr uint32_t kLogPopUp = 0x10000;

std::string format(uint32_t number, const std::string& insert) {
  return texts::formatPrintf(restartText(number), {texts::FormatArgument(insert)});
}

}  // namespace

RebootSession::RebootSession(std::string address, RebootSessionListener& listener)
    : address_(std::move(address)), listener_(listener) {}

RebootSession::~RebootSession() {
  requestStop();
  if (thread_.joinable()) thread_.join();
  if (abortEvent_ != 0) kernel::close_handle(abortEvent_);
}

void RebootSession::start() {
  abortEvent_ = kernel::create_event(kernel::EventReset::kManual, false);
  thread_ = std::thread([this] {
    main();
    std::lock_guard guard(stateLock_);
    ended_ = true;
    settled_ = true;
    stateChanged_.notify_all();
  });
}

void RebootSession::requestStop() {
  {
    std::lock_guard guard(stateLock_);
    stop_ = true;
    stateChanged_.notify_all();
  }
  if (abortEvent_ != 0) kernel::set_event(abortEvent_);
  std::lock_guard guard(lock_);
  if (handle_ != nullptr) CancelTNMPRequest(handle_);
}

bool RebootSession::stopRequested() const {
  std::lock_guard guard(stateLock_);
  return stop_;
}

bool RebootSession::waitEnded(std::chrono::milliseconds timeout) {
  std::unique_lock guard(stateLock_);
  return stateChanged_.wait_for(guard, timeout, [this] { return ended_; });
}

bool RebootSession::connectSettled() const {
  std::lock_guard guard(stateLock_);
  return settled_;
}

bool RebootSession::waitConnectSettled(std::chrono::milliseconds timeout) {
  std::unique_lock guard(stateLock_);
  return stateChanged_.wait_for(guard, timeout, [this] { return settled_; });
}

bool RebootSession::ended() const {
  std::lock_guard guard(stateLock_);
  return ended_;
}

bool RebootSession::sendRequest(uint32_t timeoutSeconds, const std::string& timeoutText,
                                const std::string& prompt) {
  std::lock_guard guard(lock_);
  if (handle_ == nullptr) return false;
  timeoutText_ = timeoutText;
  // The prompt in the agent's code page, cut between characters.
  const texts::CodePageText bytes =
      texts::encodeCodePage(static_cast<uint32_t>(GetClientCodePage(handle_)), prompt);
  size_t length = bytes.bytes.size();
  if (length > kPromptLimit) {
    length = 0;
    for (uint32_t start : bytes.characterStarts) {
      if (start > kPromptLimit) break;
      length = start;
    }
  }
  const std::vector<uint8_t> request =
      rebootRequest(timeoutSeconds, std::string_view(bytes.bytes).substr(0, length));
  return SendBuffer(handle_, request.data(), static_cast<int32_t>(request.size())) == 1;
}

void RebootSession::closeHandle() {
  std::lock_guard guard(lock_);
  if (handle_ != nullptr) CloseClientHandle(std::exchange(handle_, nullptr));
}

int32_t RebootSession::open() {
  int32_t code = -1;
  ClientHandle opened = GetClientHandleEx(address_.c_str(), kRebootChannel, abortEvent_, &code);
  if (opened == nullptr) return -1;
  {
    std::lock_guard guard(lock_);
    handle_ = opened;
  }
  if (stopRequested()) return ZEL_ERR_FAILED;
  return ConnectToClient(opened, nullptr, 1);
}

void RebootSession::log(uint32_t flags, const std::string& text) {
  // The caller holds the lock.
  if (handle_ != nullptr) (void)LogClientMessage(handle_, flags, "%s", text.c_str());
}

bool RebootSession::handleAnswers(const uint8_t* data, size_t size) {
  const RebootReceipt receipt = readRebootAnswers(std::span<const uint8_t>(data, size));
  std::lock_guard guard(lock_);
  if (receipt.droppedBytes != 0) {
    log(kLogWarning, format(text_number::kDroppedBytes, std::to_string(receipt.droppedBytes)));
  }
  for (uint8_t result : receipt.results) {
    switch (static_cast<RebootAnswer>(result)) {
      case RebootAnswer::kRebooting:
        log(kLogInformation, std::string(restartText(text_number::kRebooting)));
        return false;
      case RebootAnswer::kCancelled:
        log(kLogWarning | kLogPopUp, std::string(restartText(text_number::kUserCancelled)));
        break;
      case RebootAnswer::kAccepted:
        log(kLogInformation, format(text_number::kRebootSent, timeoutText_));
        break;
      default:
        return false;  // an answer nobody knows ends the session
    }
  }
  return true;
}

void RebootSession::main() {
  const int32_t result = open();
  {
    std::lock_guard guard(stateLock_);
    settled_ = true;
    stateChanged_.notify_all();
  }
  if (result != ZEL_OK) {
    closeHandle();
    if (!stopRequested()) listener_.started(result);
    return;
  }
  listener_.started(ZEL_OK);
  ClientHandle handle = nullptr;
  {
    std::lock_guard guard(lock_);
    handle = handle_;
  }
  std::vector<uint8_t> buffer(kReceiveSize);
  while (!stopRequested()) {
    const int32_t received = RecvBuffer(handle, buffer.data(), kReceiveSize, kReceiveTimeoutMs);
    if (received == ZEL_NOTIFY_CONNECTION_LOST || received == ZEL_NOTIFY_VIEW_RESET) break;
    if (received <= 0) continue;
    if (!handleAnswers(buffer.data(), static_cast<size_t>(received))) break;
  }
  closeHandle();
  listener_.ended();
}

}  // namespace zel::reboot
