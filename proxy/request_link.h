// The request link of a session: the thread that carries out the
// transactions of the session area with the agent, over TCP or datagrams.
//
// The thread waits on the transaction request event. For each request it
// copies the request out of the area, exchanges it with the agent with the
// reply time-out (40 s for an NT token chunk, else 10 s), stores the reply
// and its valid mark in the area and sets the transaction reply event. Every
// failure answers the transaction with the not-valid mark; nothing the agent
// sends is written past the transaction buffer. The proxy's own exchanges (NT
// authentication) go through exchange(), serialised with the transactions.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/handle.h"
#include "proxy/relay_texts.h"
#include "proxy/session_log.h"
#include "shared/session_area.h"
#include "shared/tnmp_exchange.h"

namespace zel::proxy {

struct RequestLinkParts {
  int socket = -1;  // taken over by the link
  shared::SessionArea* area = nullptr;
  kernel::Handle transactionRequest = kernel::kNullHandle;
  kernel::Handle transactionReply = kernel::kNullHandle;
  SessionLog* log = nullptr;
  const RelayTexts* texts = nullptr;
  uint32_t replyTimeoutMs = 0;  // 0: the standard time-outs of the request
};

class RequestLink {
 public:
  virtual ~RequestLink();
  RequestLink(const RequestLink&) = delete;
  RequestLink& operator=(const RequestLink&) = delete;

  bool start();
  // Ends the thread: a wait on the agent ends at once, a transaction in
  // progress is answered as failed.
  void stop();

  // True while the last exchange with the agent succeeded.
  bool up() const { return up_.load(); }

  // One request and its reply, waiting no longer than `limitMs` for it;
  // nothing when no valid reply came.
  std::optional<std::vector<uint8_t>> exchange(std::span<const uint8_t> request,
                                               uint32_t limitMs = UINT32_MAX);

 protected:
  explicit RequestLink(const RequestLinkParts& parts);

  // One exchange with the agent, the exchange lock held: the reply's length
  // in `reply` (8,192 bytes), or nothing (logged as the transport says).
  virtual std::optional<size_t> exchangeWithAgent(std::span<const uint8_t> request,
                                                  std::span<uint8_t> reply, int timeoutMs) = 0;

  // The standard wait for the reply to `request`.
  virtual int replyTimeoutMs(std::span<const uint8_t> request) const {
    return shared::tnmpReplyTimeoutMs(request);
  }

  void logText(uint32_t text, int error) const;
  bool stopping() const { return stop_.load(); }
  int cancelFd() const { return cancelFd_; }

  RequestLinkParts parts_;

 private:
  void run();
  void serveOne();
  void answer(bool valid, uint32_t length);
  std::optional<size_t> exchangeLocked(std::span<const uint8_t> request, std::span<uint8_t> reply,
                                       uint32_t limitMs = UINT32_MAX);

  int cancelFd_ = -1;  // an eventfd, readable once stop() began
  std::atomic<bool> stop_{false};
  std::atomic<bool> up_{false};
  std::mutex exchangeLock_;
  std::thread thread_;
};

}  // namespace zel::proxy
