// One channel of one session as this process holds it: duplicates of the
// session's kernel objects, the mapped session area, and the session
// requests and transactions that go through that area.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/kernel/handle.h"
#include "shared/client_address.h"
#include "shared/session_area.h"
#include "transport/proxy_waits.h"

namespace zel::transport {

using SessionTimeouts = RequestTimeouts;
inline constexpr SessionTimeouts kSessionTimeouts{10000, 10000};
inline constexpr SessionTimeouts kSendTimeouts{30000, 30000};

using SessionReply = ProxyReply;

class SessionChannel {
 public:
  SessionChannel(const shared::ClientAddress& address, int32_t channel, bool noPermissionPrompt);
  ~SessionChannel();  // releases whatever is still bound, in reverse order
  SessionChannel(const SessionChannel&) = delete;
  SessionChannel& operator=(const SessionChannel&) = delete;

  // Maps the session section that the proxy `proxyProcessId` returned for an
  // open and duplicates the session's objects into this process. False when
  // any of them cannot be had (everything taken so far is released).
  bool bind(uint32_t proxyProcessId, uint32_t proxySection);
  // Wakes a receiver of this process (one semaphore unit and 10 ms), then
  // releases every object and the view.
  void unbind();

  // One session request through the area: `write` fills the arguments and
  // `read` takes the reply while the session mutex is still held.
  SessionReply request(int32_t code, const std::function<void(shared::SessionArea&)>& write,
                       const std::function<void(const shared::SessionArea&)>& read,
                       SessionTimeouts timeouts = kSessionTimeouts);

  // A request/reply exchange with the agent. `buffer` holds `requestLength`
  // (1..8,192) bytes; the reply overwrites it when its length is 1..`maxReply`.
  // Returns the reply length, or 0 for a failed, refused or cancelled
  // exchange (nothing is then written to the buffer). A request that an
  // earlier exchange gave up while the proxy still had it is answered first:
  // its answer would otherwise land over this request.
  uint32_t transact(uint8_t* buffer, uint32_t requestLength, uint32_t maxReply, uint32_t timeoutMs);
  // True when the last transact of this handle was cancelled after its
  // request had gone to the proxy.
  bool lastExchangeCancelled() const { return lastExchangeCancelled_.load(); }

  // Tells the agent that the session ends, when its negotiation had
  // completed or was cancelled while on its way (the agent may have taken
  // the session), and clears the negotiated mark.
  void endSession();
  void markNegotiationCancelled() { negotiationCancelled_ = true; }

  // Waits for the next entry of this channel's queue: true when one is
  // announced, false on time-out or when woken by wakeReceiver(); `failed`
  // set when the wait itself failed or the proxy is gone. An announced entry
  // is taken before a wake, so waking never holds a message back.
  bool waitForEntry(uint32_t timeoutMs, bool& failed);
  // Ends the receive wait in progress, or the next one when none is, as
  // though its time-out had passed (any thread). Several wakes before that
  // wait end it once.
  void wakeReceiver();

  // Pulses the cancel event (not on a closing handle) and counts the cancel,
  // so that a wait between two requests notices it as well.
  void cancel();
  // For a handle being closed while other threads may still be in calls on
  // it: sets the cancel event for good, so that every wait of theirs on it
  // ends now or at once, and wakes a receiver with one unit of the receive
  // semaphore. Requests through the area fail at once from then on. The
  // objects and the view stay until the handle is destroyed.
  void endCallsForClose();
  uint64_t cancelCount() const { return cancels_.load(); }

  // Takes the session's connect mutex, waiting up to `timeoutMs` unless the
  // proxy ends or the handle is cancelled. False when it was not taken.
  bool lockConnect(uint32_t timeoutMs);
  void unlockConnect();
  // Waits `ms`; false when the handle was cancelled or the proxy ended first.
  bool pause(uint32_t ms);

  // Moves this handle to the session section `proxySection` of the same
  // proxy: binds the new objects first and releases the old ones only when
  // that succeeded. False (the old binding kept) otherwise.
  bool rebind(uint32_t proxyProcessId, uint32_t proxySection);

  shared::SessionArea* area() const { return area_; }
  bool usable() const { return area_ != nullptr && !closing_; }
  void markClosing();
  bool closing() const { return closing_; }
  void markTerminated() { terminated_ = true; }
  bool terminated() const { return terminated_; }

  const shared::ClientAddress& address() const { return address_; }
  const std::string& formattedAddress() const { return formatted_; }
  int32_t channel() const { return channel_; }
  bool noPermissionPrompt() const { return noPermissionPrompt_; }
  uint32_t proxySection() const { return proxySection_; }

 private:
  shared::ClientAddress address_;
  std::string formatted_;
  int32_t channel_;
  bool noPermissionPrompt_;
  bool closing_ = false;
  bool terminated_ = false;
  bool negotiationCancelled_ = false;
  bool receiverReleased_ = false;        // the closing wake has been given
  std::atomic<bool> callsEnded_{false};  // closed: every request fails at once
  std::atomic<bool> lastExchangeCancelled_{false};
  std::atomic<uint64_t> cancels_{0};
  uint32_t proxySection_ = 0;

  // Takes over every object and the view of `other`, which is left unbound.
  void takeBinding(SessionChannel& other);
  // Once per binding: one unit of the receive semaphore and the receiver's
  // 10 ms, so that a receiver of this process waiting on it returns.
  void wakeReceiverForClose();

  // Auto-reset, this process's own: made by the first bind and kept until
  // the handle is destroyed, so a rebind never changes it under a thread
  // that wakes the receiver.
  kernel::Handle receiveWake_ = kernel::kNullHandle;

  // In order of acquisition.
  kernel::Handle cancelEvent_ = kernel::kNullHandle;
  kernel::Handle addressMutex_ = kernel::kNullHandle;
  kernel::Handle proxyProcess_ = kernel::kNullHandle;
  kernel::Handle section_ = kernel::kNullHandle;
  shared::SessionArea* area_ = nullptr;
  kernel::Handle requestEvent_ = kernel::kNullHandle;
  kernel::Handle replyEvent_ = kernel::kNullHandle;
  kernel::Handle mutex_ = kernel::kNullHandle;
  kernel::Handle transactionRequestEvent_ = kernel::kNullHandle;
  kernel::Handle transactionReplyEvent_ = kernel::kNullHandle;
  kernel::Handle receiveSemaphore_ = kernel::kNullHandle;
  kernel::Handle connectMutex_ = kernel::kNullHandle;
};

}  // namespace zel::transport
