// One chat session on channel 1, from StartSession to its end, run by a
// thread of its own: opens and connects the channel, sends the start
// request, waits at most the acceptance time for the agent to accept, then
// receives the agent's texts until either side ends the chat or the
// connection is lost.
//
// The thread never touches a window: what it has to say goes to a
// ChatSessionListener, which queues it for the control's thread. The channel
// handle is guarded by the session's lock; only the session thread opens and
// closes it, and sends from other threads go through send() under the lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "transport/zellink.h"

namespace zel::chat {

// The states of a session, in the order they follow each other.
enum class ChatState { kConnecting, kWaitingForAcceptance, kRunning, kEnded };

class ChatSessionListener {
 public:
  // The channel did not connect: the transport's code, or -1 without a handle.
  virtual void connectFailed(int32_t code) = 0;
  // Connected to another agent than the last chat of this process.
  virtual void otherAgent() = 0;
  virtual void accepted() = 0;
  // No acceptance came in time; the session is over.
  virtual void acceptanceTimedOut() = 0;
  virtual void textReceived(std::string text) = 0;
  // The session that connected is over (end received, stopped, lost).
  virtual void ended() = 0;

 protected:
  ~ChatSessionListener() = default;
};

class ChatSession {
 public:
  ChatSession(std::string address, ChatSessionListener& listener,
              std::chrono::milliseconds acceptanceTime);
  // Stops the session and waits for its thread.
  ~ChatSession();
  ChatSession(const ChatSession&) = delete;
  ChatSession& operator=(const ChatSession&) = delete;

  void start();
  // Sends the end message when the channel is open and tells the thread to
  // end; the thread closes the channel.
  void requestStop();
  bool waitEnded(std::chrono::milliseconds timeout);
  bool ended() const;

  // Sends one line (UTF-8) to the agent as text messages in its code page;
  // nothing is sent without an open channel. Any thread.
  void sendLine(std::string_view line);
  ChatState state() const { return state_.load(); }
  // Waits until the agent has accepted or the session has ended; true when
  // accepted.
  bool waitAccepted(std::chrono::milliseconds timeout);
  // The agent machine's descriptive name, when the channel is open.
  std::string descriptiveName();

  // How long one receive waits.
  static constexpr int32_t kReceiveTimeoutMs = 1000;
  static constexpr int32_t kReceiveSize = 32768;

 private:
  void main();
  // Opens and connects the channel; 0 or the failure code.
  int32_t open();
  void closeHandle();
  void sendLocked(std::span<const uint8_t> message);
  void receive();
  void setState(ChatState state);

  const std::string address_;
  ChatSessionListener& listener_;
  const std::chrono::milliseconds acceptanceTime_;

  std::mutex lock_;  // the handle and every use of it but the receive wait
  ClientHandle handle_ = nullptr;
  std::atomic<uint32_t> codePage_{0};
  uint32_t abortEvent_ = 0;  // ends a wait inside GetClientHandleEx

  std::atomic<ChatState> state_{ChatState::kConnecting};
  mutable std::mutex stateLock_;
  std::condition_variable stateChanged_;
  bool stop_ = false;
  bool ended_ = false;
  std::thread thread_;
};

// The address of the most recent chat of this process, shared by every
// chat control; returns the one it replaces.
std::string exchangeLastChatAddress(const std::string& address);

}  // namespace zel::chat
