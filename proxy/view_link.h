// The view link of a TCP session: the connection to the agent's view port
// (request port plus one) that carries every channel's messages as framed
// bodies in both directions, and the view thread that reads it.
//
// Sending: the body is copied, encrypted when the session asks for it (flag
// 0x04), framed and sent in one call under the send lock. Ahead of the first
// message on a connection go the pause message (when channel 0 is not open)
// and the console name announcement. Reading: the view thread waits for the
// agent up to 15 s at a time, applies the keep-alive rule, reads each frame,
// decrypts and decompresses its body and hands it to the session for routing.
// When the thread ends by itself (a broken or dead link, a bad frame, a body
// that does not unseal) it logs "Disconnected from the view port." and the
// session puts -1 into every open channel; the session keeps its request link
// and may connect the view port again.
//
// Threads: the proxy's main thread opens, closes and sends; the view thread
// reads and sends keep-alives. The send lock serialises every send.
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
#include "proxy/channel_queue.h"
#include "proxy/flow_control.h"
#include "proxy/keep_alive.h"
#include "proxy/relay_settings.h"
#include "proxy/relay_texts.h"
#include "proxy/session_log.h"
#include "proxy/view_protection.h"
#include "proxy/view_transport.h"
#include "shared/client_address.h"
#include "shared/session_area.h"

namespace zel::proxy {

// What the view link needs from its session.
class ViewLinkHost {
 public:
  virtual ~ViewLinkHost() = default;
  virtual bool remoteViewOpen() const = 0;
  // Routes one body from the agent, waiting as flow control says.
  virtual void deliverFromAgent(std::span<const uint8_t> body, const FlowWaitContext& flow) = 0;
  // A node for a plain body that starts with `head` (kRoutingHeadSize bytes)
  // when the body goes whole to an open channel, waiting as flow control
  // says; nothing otherwise, and the body is then delivered as above. A
  // reserved node is filled with the body and committed with its length, or
  // abandoned.
  virtual std::optional<PendingMessage> reserveFromAgent(std::span<const uint8_t> head,
                                                         const FlowWaitContext& flow) = 0;
  virtual void commitFromAgent(PendingMessage pending, size_t length,
                               const FlowWaitContext& flow) = 0;
  virtual void abandonFromAgent(PendingMessage pending) = 0;
  // The view thread ended by itself: every open channel learns the link is lost.
  virtual void viewLinkLost() = 0;
};

struct ViewLinkParts {
  shared::SessionArea* area = nullptr;
  ViewLinkHost* host = nullptr;
  ViewProtection* protection = nullptr;
  SessionLog* log = nullptr;
  const RelayTexts* texts = nullptr;
  ViewTimings timings;
  std::string consoleName;
};

class TcpViewLink final : public ViewTransport {
 public:
  explicit TcpViewLink(const ViewLinkParts& parts);
  // Ends the thread and closes the socket.
  ~TcpViewLink() override;
  TcpViewLink(const TcpViewLink&) = delete;
  TcpViewLink& operator=(const TcpViewLink&) = delete;

  // Connects to the agent's view port (a connection already there is closed
  // first, without notifications), keys both RC4 states and starts the view
  // thread. False when the port cannot be connected or the thread started.
  bool open(const shared::ClientAddress& viewAddress);
  // Ends the view thread without notifications and closes the socket;
  // `discardUnsent` drops what the agent has not taken yet.
  void close(bool discardUnsent = false) override;

  // Sends one body; its length when it went out whole, else -1.
  int32_t send(std::span<const uint8_t> body) override;
  // Sends one of the one-byte control messages (3, 6 or 7).
  bool sendControl(uint8_t code) override;

  // State 1 once a message went out, 2 before (the view link state).
  bool connected() const override { return connected_.load(); }
  // The agent was told to pause the remote view at least once.
  bool paused() const override { return paused_.load(); }
  void markPaused() override { paused_.store(true); }

 private:
  enum class ReadStatus { kOk, kClosed, kFailed, kTimedOut, kStopped };

  void run();
  // The reason the loop ended is logged there; the caller only notifies.
  bool serveFrame();
  // A plain body of `length` bytes that the read-ahead does not hold whole,
  // read into its channel's node: what serveFrame returns, or nothing when
  // the body is not one routed whole to an open channel.
  std::optional<bool> serveBodyDirect(size_t length, const FlowWaitContext& flow);
  // Sends a keep-alive when the rule asks for one; false when the link is
  // dead. `stalled`: the thread is holding the agent back itself.
  bool applyKeepAlive(bool stalled);
  ReadStatus waitReadable(uint32_t timeoutMs);
  // Reads what the agent sent into `target`, and past its end into `spill`,
  // until `got` (counting both) reaches `atLeast`, waiting for the socket
  // `waits` times at most.
  ReadStatus receive(std::span<uint8_t> target, size_t atLeast, size_t& got, uint32_t waits,
                     std::span<uint8_t> spill = {});
  // Reads from the agent until the read-ahead holds `size` bytes in one
  // piece; consume() then takes them.
  ReadStatus fill(size_t size, uint32_t waits);
  std::span<uint8_t> consume(size_t size);
  size_t buffered() const;
  void logReceiveFailure(ReadStatus status, int error);

  // With the send lock held.
  bool sendPrologueLocked();
  bool sendFrameLocked(std::span<const uint8_t> body, bool keepAlive);
  void breakLocked();

  ViewLinkParts parts_;
  int fd_ = -1;
  int cancelFd_ = -1;                               // eventfd, readable once close() began
  kernel::Handle stopEvent_ = kernel::kNullHandle;  // the same, for kernel waits
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  int lastError_ = 0;  // errno of the last failed read (view thread)

  std::mutex sendLock_;
  bool prologueSent_ = false;  // per connection, under the send lock
  bool broken_ = false;        // a send failed part-way; under the send lock
  std::vector<uint8_t> sendBody_;
  std::atomic<bool> connected_{false};
  std::atomic<bool> paused_{false};

  std::mutex ticksLock_;
  KeepAliveTicks ticks_;

  // Read-ahead of the view thread: what the agent sent and no frame took yet
  // (between inboundStart_ and inboundEnd_). It holds several largest frames.
  static constexpr size_t kInboundSize = 256 * 1024;
  std::vector<uint8_t> inbound_;
  size_t inboundStart_ = 0;
  size_t inboundEnd_ = 0;

  std::vector<uint8_t> body_;  // an encrypted or compressed body being opened
  std::vector<uint8_t> expanded_;
};

}  // namespace zel::proxy
