/*
 * Does the session thread's work. main walks the semicolon-separated address list, and tryItem
 * opens and connects each item. After a connect, receiveUntilStopped drains the log and receives
 * until a stop or a lost connection. The handle sits in handle_ under the control's lock, so the
 * control's getters, drainLog and requestStop all see the same value, and closeHandle clears it
 * under that lock. A stop reaches the thread three ways: the flag wakes waitForStop, the abort
 * event ends a wait in handle creation, and cancelRequest ends a wait on the handle.
 */
#include "sessioninfo/session_run.h"

#include <array>
#include <utility>

#include "platform/kernel/event.h"
#include "platform/kernel/handle.h"
#include "platform/system/tick_count.h"
#include "sessioninfo/stats_texts.h"
#include "shared/client_address.h"

namespace zel::sessinfo {

namespace {

constexpr size_t kAddressListLimit = 256;
constexpr int32_t kLogTextSize = 256;
constexpr int32_t kReceiveSize = 256;
constexpr int32_t kErrorTextSize = 512;
// What a list without a single item reports: no address could be read.
constexpr int32_t kNoAddressCode = ZEL_ERR_BAD_ADDRESS;

MessageEntry entryNow(uint32_t flags, std::string text) {
  return MessageEntry{system::tickCount(), flags, std::move(text)};
}

}  // namespace

SessionRun::SessionRun(const LinkCalls& calls, std::shared_ptr<std::mutex> controlLock,
                       std::string addressList, std::shared_ptr<RunListener> listener,
                       ZelWindow owner)
    : calls_(calls),
      controlLock_(std::move(controlLock)),
      addressList_(addressList.substr(0, kAddressListLimit)),
      owner_(owner),
      listener_(std::move(listener)) {}

SessionRun::~SessionRun() {
  if (thread_.joinable()) {
    // The thread let go of the run as its last act: the owner that gave up
    // on it had let go before, so the thread is the one ending it here.
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
  if (abortEvent_ != 0) kernel::close_handle(abortEvent_);
}

void SessionRun::start() {
  abortEvent_ = kernel::create_event(kernel::EventReset::kManual, false);
  thread_ = std::thread([self = shared_from_this()]() mutable {
    self->main();
    {
      std::lock_guard guard(self->stateLock_);
      self->ended_ = true;
      self->stateChanged_.notify_all();
    }
    // Dropping the share here can make this thread the run's last owner. The destructor then
    // detaches the thread instead of joining itself.
    self.reset();
  });
}

void SessionRun::requestStop() {
  {
    std::lock_guard guard(stateLock_);
    stop_ = true;
    stateChanged_.notify_all();
  }
  if (abortEvent_ != 0) kernel::set_event(abortEvent_);
  // The handle is cancelled under the same lock that tryItem holds while it publishes the handle.
  // Either this call sees the new handle and cancels it, or tryItem sees stop_ and closes the
  // handle.
  std::lock_guard guard(*controlLock_);
  if (handle_ != nullptr) calls_.cancelRequest(handle_);
}

bool SessionRun::stopRequested() const {
  std::lock_guard guard(stateLock_);
  return stop_;
}

bool SessionRun::waitEnded(std::chrono::milliseconds timeout) {
  std::unique_lock guard(stateLock_);
  // A zero timeout simply polls. On timeout the predicate's current value is returned.
  return stateChanged_.wait_for(guard, timeout, [this] { return ended_; });
}

bool SessionRun::waitForStop(std::chrono::milliseconds timeout) {
  std::unique_lock guard(stateLock_);
  return stateChanged_.wait_for(guard, timeout, [this] { return stop_; });
}

void SessionRun::drainLog() {
  std::lock_guard guard(*controlLock_);
  if (handle_ == nullptr) return;
  for (;;) {
    std::array<char, kLogTextSize> text{};
    uint32_t tick = 0;
    uint32_t flags = 0;
    const int32_t remaining =
        calls_.readLogMessage(handle_, &tick, &flags, text.data(), kLogTextSize);
    // A negative result reads nothing and ends the loop. Zero adds this entry and ends it, and a
    // positive result loops for another entry.
    if (remaining < 0) return;
    text.back() = '\0';
    listener_->addMessage(MessageEntry{tick, flags, std::string(text.data())});
    if (remaining == 0) return;
  }
}

void SessionRun::closeHandle() {
  std::lock_guard guard(*controlLock_);
  // handle_ is nulled as the handle is closed, so a second close and later getters find no handle.
  if (handle_ != nullptr) calls_.closeClientHandle(std::exchange(handle_, nullptr));
}

bool SessionRun::tryItem(const std::string& item, int32_t& lastCode) {
  int32_t code = ZEL_ERR_FAILED;
  ClientHandle opened =
      calls_.getClientHandleEx(item.c_str(), ZEL_CHANNEL_SESSION_INFO, abortEvent_, &code);
  // Each item's result overwrites the code, so the error shown at the end is the last item's.
  lastCode = code;
  if (opened == nullptr) return false;
  {
    std::lock_guard guard(*controlLock_);
    if (stopRequested()) {
      // Stopped while the handle was being made: the item fails and the code
      // of the handle's creation stays the last one.
      calls_.closeClientHandle(opened);
      return false;
    }
    handle_ = opened;
  }
  listener_->addMessage(entryNow(kFlagInformation, statsText(text_number::kAttempting, item)));
  // The agent is reached on its default port whatever the text says.
  if (shared::portIgnoredForDotted(item)) {
    listener_->addMessage(entryNow(kFlagWarning, statsText(text_number::kPortIgnored, item)));
  }
  // A stop that came just now would find no wait to cancel yet.
  const int32_t result =
      stopRequested() ? ZEL_ERR_FAILED : calls_.connectToClient(opened, owner_, 1);
  if (result == ZEL_OK) return true;
  lastCode = result;
  (void)waitForStop(kFailedConnectPause);
  drainLog();
  closeHandle();
  return false;
}

void SessionRun::main() {
  // A list with no non-empty item reports this code.
  int32_t lastCode = kNoAddressCode;
  std::string connected;
  size_t begin = 0;
  // The condition begin <= size lets the loop end after the last item: for "a;b" the items are "a"
  // and "b", then begin becomes 4, past the size of 3.
  while (begin <= addressList_.size() && !stopRequested()) {
    size_t end = addressList_.find(';', begin);
    if (end == std::string::npos) end = addressList_.size();
    std::string item = addressList_.substr(begin, end - begin);
    begin = end + 1;
    if (item.empty()) continue;
    if (tryItem(item, lastCode)) {
      connected = std::move(item);
      break;
    }
  }

  if (connected.empty()) {
    std::array<char, kErrorTextSize> text{};
    calls_.errorMessage(lastCode, text.data(), kErrorTextSize);
    text.back() = '\0';
    std::string message = text.data();
    // An empty error text from the transport is replaced by the built-in no-connection text.
    if (message.empty()) message = statsText(text_number::kNoConnection, addressList_);
    listener_->addMessage(entryNow(kFlagError, std::move(message)));
    // After a stop, no notice is sent.
    if (!stopRequested()) listener_->connectNotice(lastCode);
    return;
  }

  // The address is passed before the notice, so the control keeps the connected address before the
  // sinks hear SessionStarted(0).
  listener_->connectedTo(connected);
  drainLog();
  // The log is drained once before the timer stops, so the handover leaves no lines unread.
  listener_->stopDrainTimer();
  listener_->connectNotice(ZEL_OK);
  receiveUntilStopped();
  closeHandle();
  listener_->sessionEnded();
}

void SessionRun::receiveUntilStopped() {
  std::array<char, kReceiveSize> buffer{};
  // Each pass waits up to kStopPoll for a stop, then drains the log and receives for up to
  // kReceiveTimeoutMs.
  while (!waitForStop(kStopPoll)) {
    drainLog();
    ClientHandle handle = nullptr;
    {
      std::lock_guard guard(*controlLock_);
      handle = handle_;
    }
    // The messages of this channel are not used; a lost connection ends it.
    if (calls_.recvBuffer(handle, buffer.data(), kReceiveSize, kReceiveTimeoutMs) ==
        ZEL_NOTIFY_CONNECTION_LOST) {
      drainLog();
      return;
    }
  }
}

}  // namespace zel::sessinfo
