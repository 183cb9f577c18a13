/*
 * Runs one chat session on a thread of its own and reports what happens through the listener.
 * start() creates the manual-reset abort event and launches the thread, which runs main(), then
 * marks the session ended and wakes every waiter. main() opens the channel, records the agent's
 * code page, swaps the process-wide last address, sends the start request and enters receive(),
 * which turns received messages into listener calls until a stop, an end message, a lost
 * connection or the acceptance timeout. lock_ guards the handle and every send, while stateLock_
 * guards stop_, ended_ and the condition variable that waitEnded and waitAccepted sleep on.
 */
#include "chat/chat_session.h"

#include <utility>
#include <vector>

#include "chat/chat_texts.h"
#include "chat/chat_wire.h"
#include "platform/kernel/event.h"
#include "platform/kernel/handle.h"

namespace zel::chat {

namespace {

// The message kinds of the session log.
constexpr uint32_t kLogWarning = 0x30;

std::mutex lastAddressLock;
// Reached only under lastAddressLock, through exchangeLastChatAddress.
std::string& lastAddress() {
  static std::string* address = new std::string;  // never destroyed
  return *address;
}

}  // namespace

std::string exchangeLastChatAddress(const std::string& address) {
  std::lock_guard guard(lastAddressLock);
  // The first exchange of the process returns an empty string, which main() treats as having no
  // previous chat.
  return std::exchange(lastAddress(), address);
}

ChatSession::ChatSession(std::string address, ChatSessionListener& listener,
                         std::chrono::milliseconds acceptanceTime)
    : address_(std::move(address)), listener_(listener), acceptanceTime_(acceptanceTime) {}

// requestStop comes first so the thread stops waiting and leaves its loop; the join must finish
// before the abort event is closed, because open() hands that event to GetClientHandleEx.
ChatSession::~ChatSession() {
  requestStop();
  if (thread_.joinable()) thread_.join();
  if (abortEvent_ != 0) kernel::close_handle(abortEvent_);
}

void ChatSession::start() {
  // Created before the thread starts so that open() can pass it to GetClientHandleEx.
  abortEvent_ = kernel::create_event(kernel::EventReset::kManual, false);
  thread_ = std::thread([this] {
    main();
    setState(ChatState::kEnded);
    // ended_ is set under stateLock_ after the kEnded state, so any waitEnded or waitAccepted
    // predicate sees it once woken.
    std::lock_guard guard(stateLock_);
    ended_ = true;
    stateChanged_.notify_all();
  });
}

void ChatSession::setState(ChatState state) {
  // Storing under stateLock_ keeps waitAccepted from checking the state and then sleeping past the
  // change.
  std::lock_guard guard(stateLock_);
  state_.store(state);
  stateChanged_.notify_all();
}

void ChatSession::requestStop() {
  {
    std::lock_guard guard(stateLock_);
    // Only the first call acts; later calls return here.
    if (stop_) return;
    stop_ = true;
    stateChanged_.notify_all();
  }
  // Wakes a GetClientHandleEx still waiting on the abort event; once the handle is open, the end
  // message and the cancel below stop the connect or receive instead.
  if (abortEvent_ != 0) kernel::set_event(abortEvent_);
  std::lock_guard guard(lock_);
  if (handle_ == nullptr) return;
  sendLocked(chatControlMessage(ChatKind::kEnd));
  CancelTNMPRequest(handle_);
}

bool ChatSession::waitEnded(std::chrono::milliseconds timeout) {
  std::unique_lock guard(stateLock_);
  // True only when the thread ended within the timeout.
  return stateChanged_.wait_for(guard, timeout, [this] { return ended_; });
}

bool ChatSession::ended() const {
  std::lock_guard guard(stateLock_);
  return ended_;
}

bool ChatSession::waitAccepted(std::chrono::milliseconds timeout) {
  std::unique_lock guard(stateLock_);
  stateChanged_.wait_for(guard, timeout,
                         [this] { return ended_ || state_.load() == ChatState::kRunning; });
  // Judged by the state, not by the wait's result, so a session that ended without acceptance
  // gives false just as a timeout does.
  return state_.load() == ChatState::kRunning;
}

void ChatSession::sendLocked(std::span<const uint8_t> message) {
  // A failed send is not reported: the receive loop sees a lost connection.
  if (handle_ != nullptr)
    (void)SendBuffer(handle_, message.data(), static_cast<int32_t>(message.size()));
}

void ChatSession::sendLine(std::string_view line) {
  const auto messages = chatTextMessages(texts::encodeCodePage(codePage_.load(), line));
  std::lock_guard guard(lock_);
  for (const auto& message : messages)
    sendLocked(message);
}

std::string ChatSession::descriptiveName() {
  std::lock_guard guard(lock_);
  if (handle_ == nullptr) return {};
  char name[256] = {};
  if (GetClientDescriptiveName(handle_, name, sizeof name) <= 0) return {};
  // Forces termination in case the name filled the whole buffer.
  name[sizeof name - 1] = '\0';
  return name;
}

void ChatSession::closeHandle() {
  std::lock_guard guard(lock_);
  if (handle_ != nullptr) CloseClientHandle(std::exchange(handle_, nullptr));
}

int32_t ChatSession::open() {
  int32_t code = -1;
  ClientHandle opened = GetClientHandleEx(address_.c_str(), kChatChannel, abortEvent_, &code);
  if (opened == nullptr) return -1;
  {
    std::lock_guard guard(lock_);
    // The handle is stored before stop_ is checked. A concurrent requestStop therefore either
    // finds the handle and cancels it, or is seen here.
    handle_ = opened;
  }
  {
    std::lock_guard guard(stateLock_);
    if (stop_) return ZEL_ERR_FAILED;
  }
  // The connect's waits end when the proxy ends or the request is cancelled.
  return ConnectToClient(opened, nullptr, 1);
}

void ChatSession::main() {
  const int32_t result = open();
  // Any nonzero result counts as failure, including the -1 of a missing handle and ZEL_ERR_FAILED
  // after a stop; a handle that did open is closed.
  if (result != ZEL_OK) {
    closeHandle();
    std::lock_guard guard(stateLock_);
    // A session stopped while it connected ends without a word.
    if (!stop_) listener_.connectFailed(result);
    return;
  }
  {
    std::lock_guard guard(lock_);
    codePage_.store(static_cast<uint32_t>(GetClientCodePage(handle_)));
  }
  const std::string previous = exchangeLastChatAddress(address_);
  // Called only for a different, earlier address: a second chat with the same address stays
  // silent.
  if (!previous.empty() && previous != address_) listener_.otherAgent();
  {
    std::lock_guard guard(lock_);
    sendLocked(chatControlMessage(ChatKind::kStart));
  }
  // The waiting state is set only after the start request has gone out.
  setState(ChatState::kWaitingForAcceptance);
  receive();
  closeHandle();
}

void ChatSession::receive() {
  const auto startSent = std::chrono::steady_clock::now();
  std::vector<uint8_t> buffer(kReceiveSize);
  ClientHandle handle = nullptr;
  {
    std::lock_guard guard(lock_);
    // A copy lets RecvBuffer wait without holding lock_, so other threads can still send during
    // the one-second wait.
    handle = handle_;
  }
  for (;;) {
    {
      std::lock_guard guard(stateLock_);
      if (stop_) break;
    }
    // Measured from just before the loop, and checked once per receive: with the 1000 ms receive
    // wait, a timeout can be noticed up to about a second late.
    if (state_.load() != ChatState::kRunning &&
        std::chrono::steady_clock::now() - startSent > acceptanceTime_) {
      listener_.acceptanceTimedOut();
      // Returns without calling ended(): an unaccepted session reports only the timeout.
      return;
    }
    const int32_t received = RecvBuffer(handle, buffer.data(), kReceiveSize, kReceiveTimeoutMs);
    if (received == ZEL_NOTIFY_CONNECTION_LOST || received == ZEL_NOTIFY_VIEW_RESET) break;
    // Results shorter than one chat message, negative codes among them, are skipped.
    if (received < static_cast<int32_t>(kChatMessageMinimum)) continue;
    const ChatReceipt receipt = readChatMessages(
        std::span<const uint8_t>(buffer.data(), static_cast<size_t>(received)), codePage_.load());
    if (receipt.droppedBytes != 0) {
      std::lock_guard guard(lock_);
      if (handle_ != nullptr) {
        (void)LogClientMessage(
            handle_, kLogWarning, "%s",
            chatText(text_number::kDroppedBytes, std::to_string(receipt.droppedBytes)).c_str());
      }
    }
    bool endReceived = false;
    for (const ChatEvent& event : receipt.events) {
      // A start that comes after acceptance is ignored, and an end drops the rest of the buffer's
      // events.
      if (event.kind == ChatKind::kStart && state_.load() != ChatState::kRunning) {
        setState(ChatState::kRunning);
        listener_.accepted();
      } else if (event.kind == ChatKind::kEnd) {
        endReceived = true;
        break;
      } else if (event.kind == ChatKind::kText) {
        listener_.textReceived(event.text);
      }
    }
    if (endReceived) break;
  }
  listener_.ended();
}

}  // namespace zel::chat
