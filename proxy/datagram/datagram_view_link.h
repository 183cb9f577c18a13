// The view link of a UDP or IPX session: every channel's messages cut into
// numbered data datagrams on the view socket, a window of five send slots
// with acknowledgements, duplicate acknowledgements and retransmission, and
// probes that find out when the agent is gone.
//
// Sending (the proxy's main thread): a send first connects when the link is
// not connected (type 1 up to four times, each waiting for the agent's type 2
// or 10), restarting the view thread when it has ended; after a connect the
// pause message (when channel 0 is not open) and the console name
// announcement go first. Each fragment waits for a send slot; eight
// retransmission periods (4 s each) or 60 s without one fail the send.
//
// Resending (either thread, whichever looks first): the send window says
// what is due (send_window.h). Unacknowledged datagrams all go again after
// the first retransmission time without progress; a datagram the agent
// reports missing, or one sent again already, goes again alone after the
// measured round trip allows for its answer, so that a lost copy costs a
// round trip or two and not another 4 s. A window that does not move asks
// the agent with probes in the meantime; their answers, like the agent's
// duplicate acknowledgements, only mark the gap: an acknowledgement that
// comes within the answer time spares the copy.
//
// Receiving (the view thread): datagrams of any other endpoint, of a wrong
// length or of an unknown type are dropped and counted. Data in order is
// acknowledged, unsealed and expanded per fragment and put together into
// messages of at most 32,768 bytes, which go to the session's routing. A link
// silent for the probe time is probed; eight probes without an answer, a
// receive error or a fragment that does not unseal lose it: "Disconnected
// from the view port." is logged, every open channel reads -1, and the next
// send connects again. The agent's reset (type 11) frees the send slots
// without retransmission and gives channel 0 a -2; its end (type 3) gives
// channel 0 a -3 and every open channel a -1.
//
// Threads: the main thread sends, connects and disconnects; the view thread
// receives and sends acknowledgements, probes and answers. The send window
// is shared under the window lock; the receive window and the reassembly
// belong to the view thread.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/handle.h"
#include "proxy/datagram/datagram_header.h"
#include "proxy/datagram/reassembly.h"
#include "proxy/datagram/receive_window.h"
#include "proxy/datagram/send_window.h"
#include "proxy/relay_settings.h"
#include "proxy/relay_texts.h"
#include "proxy/session_log.h"
#include "proxy/view_link.h"
#include "proxy/view_protection.h"
#include "proxy/view_transport.h"
#include "shared/session_area.h"

namespace zel::proxy::datagram {

// What the datagram link needs from its session beyond the TCP link's needs.
class DatagramLinkHost : public ViewLinkHost {
 public:
  // The agent reset the view link: channel 0 reads -2.
  virtual void viewReset() = 0;
  // The agent ended the session: channel 0 reads -3, every open channel -1.
  virtual void agentEnded() = 0;
};

// The view link states of the session record.
namespace link_state {
inline constexpr uint8_t kConnected = 1;
inline constexpr uint8_t kNotConnected = 2;
inline constexpr uint8_t kReset = 3;
}  // namespace link_state

struct DatagramLinkParts {
  shared::SessionArea* area = nullptr;
  DatagramLinkHost* host = nullptr;
  BodySealer* sealer = nullptr;  // may be null: sealed fragments then fail
  SessionLog* log = nullptr;
  const RelayTexts* texts = nullptr;
  DatagramTimings timings;
  std::string consoleName;
  sockaddr_in viewEndpoint{};
};

// What the link refused, for tests and diagnostics.
struct DatagramCounters {
  uint32_t foreign = 0;      // from another endpoint
  uint32_t malformed = 0;    // wrong length or unknown type
  uint32_t oversized = 0;    // messages past 32,768 bytes
  uint32_t outOfOrder = 0;   // data datagrams not next in order
  uint32_t resent = 0;       // datagrams sent again
  uint32_t stallProbes = 0;  // probes of a window that did not move
  uint32_t heldBack = 0;     // data left to the agent to resend while the session is full
};

class DatagramViewLink final : public ViewTransport {
 public:
  // Limits of the connect, the disconnect, probing and the slot wait.
  static constexpr int kConnectTries = 4;
  static constexpr int kDisconnectTries = 4;
  static constexpr uint32_t kProbeLimit = 8;
  static constexpr int kSlotPeriods = 8;

  explicit DatagramViewLink(const DatagramLinkParts& parts);
  ~DatagramViewLink() override;
  DatagramViewLink(const DatagramViewLink&) = delete;
  DatagramViewLink& operator=(const DatagramViewLink&) = delete;

  // Opens the view socket and starts the view thread. False when either
  // cannot be had.
  bool start();

  int32_t send(std::span<const uint8_t> body) override;
  bool sendControl(uint8_t code) override;
  bool connected() const override { return state_.load() == link_state::kConnected; }
  bool paused() const override { return paused_.load(); }
  void markPaused() override { paused_.store(true); }
  // Disconnects a connected link (type 3 until the agent answers, at most
  // four times), ends the view thread and closes the socket.
  void close(bool discardUnsent) override;

  uint8_t linkState() const { return state_.load(); }
  DatagramCounters counters() const;
  // The local port of the view socket.
  uint16_t localPort() const;

 private:
  // Main thread, with the send lock held.
  bool connectLocked();
  bool ensureThreadLocked();
  int32_t sendMessageLocked(std::span<const uint8_t> body);
  std::optional<size_t> acquireSlot();
  bool waitForState(bool wantConnected, uint32_t timeoutMs);
  void stopThread();

  // Either thread.
  bool sendDatagram(std::span<const uint8_t> bytes);
  void sendControlDatagram(uint8_t type);
  SendWindow::ResendTimes resendTimes() const;
  // With the window lock held: sends again what is due at `now`; when the
  // next resend is due (time_point::max() for none).
  SendWindow::TimePoint resendDueLocked(SendWindow::TimePoint now);
  void acknowledge(uint8_t ack, bool record);
  void setState(uint8_t state);
  // Sends again what is due; how long the view thread may wait before
  // looking again.
  int resendIfDue();

  // View thread.
  void run();
  // False when the link is lost.
  bool handle(std::span<const uint8_t> bytes);
  bool handleData(const Datagram& datagram, std::span<const uint8_t> bytes);
  bool deliverInOrder(const Datagram& datagram);
  // While a message waits for the session to take it: handles what the
  // socket holds except data, so that acknowledgements keep freeing slots
  // for a sender that the session may be waiting on. Data waits for the
  // agent to send it again.
  void takeControlWhileHeld();
  // One datagram from the socket into `buffer`: its length, 0 for one to
  // skip (another endpoint's, or none there), -1 when the receive failed.
  ssize_t receiveOne(std::vector<uint8_t>& buffer);
  void loseLink();

  DatagramLinkParts parts_;
  int fd_ = -1;
  int cancelFd_ = -1;  // eventfd, readable once the thread is to stop
  // eventfd, readable when a datagram went out on an empty window: the view
  // thread then times its retransmission instead of sleeping a probe time.
  int wakeFd_ = -1;
  kernel::Handle stopEvent_ = kernel::kNullHandle;  // the same, for flow-control waits
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<uint8_t> state_{link_state::kNotConnected};
  std::atomic<bool> paused_{false};
  std::atomic<uint8_t> lastInOrder_{kNoSequence};

  std::mutex sendLock_;  // main-thread sends, connects and the disconnect

  std::mutex windowLock_;
  std::condition_variable changed_;  // a slot freed, the state changed, the thread ended
  SendWindow window_;

  // The view thread's.
  ReceiveWindow receive_;
  Reassembly reassembly_;
  uint32_t probes_ = 0;
  std::vector<uint8_t> held_;
  std::vector<uint8_t> expanded_;
  std::vector<uint8_t> unsealed_;
  std::vector<uint8_t> pumped_;

  struct AtomicCounters {
    std::atomic<uint32_t> foreign{0};
    std::atomic<uint32_t> malformed{0};
    std::atomic<uint32_t> outOfOrder{0};
    std::atomic<uint32_t> resent{0};
    std::atomic<uint32_t> stallProbes{0};
    std::atomic<uint32_t> heldBack{0};
  } counters_;
};

}  // namespace zel::proxy::datagram
