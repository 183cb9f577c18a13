// The agent's side of the datagram view link of UDP (and mapped IPX)
// sessions, written from the agent's side of the format: it answers the
// console's connect, end, probe and reset-acknowledged datagrams, takes the
// console's data datagrams in order (keeping a few that arrive early,
// acknowledging each, answering a gap with a duplicate acknowledgement),
// puts the messages together and hands them on, and sends messages as data
// datagrams with at most four unacknowledged, resending them on a duplicate
// acknowledgement or when none came for the retransmission time.
//
// Datagram header: type, sequence, acknowledgement, flags (0x01 more, 0x02
// first, 0x04 sealed, 0x08 compressed); fragments of at most 508 bytes, 492
// and a 16-byte signature when sealed. The console seals its fragments of a
// sealed session of security type 2 without marking them.
//
// Faults can be injected in each direction (agent_datagram_faults.h), and the
// agent can reset the link or end the session on demand.
//
// Threads: one thread owns the socket; one hands received messages on (so a
// service that answers from there may wait for the window); sendMessage()
// may be called from any thread.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "refagent/agent_datagram_faults.h"
#include "refagent/agent_profile.h"
#include "refagent/agent_view_link.h"

namespace zel::refagent {

struct DatagramViewCounters {
  uint32_t connects = 0;     // connect datagrams answered
  uint32_t disconnects = 0;  // the console's end datagrams
  uint32_t endAcks = 0;      // the console acknowledged the agent's end
  uint32_t resetAcks = 0;    // the console acknowledged the agent's reset
  uint32_t dataInOrder = 0;
  uint32_t dataOutOfOrder = 0;
  uint32_t dataAgain = 0;  // copies of data taken or held already
  uint32_t acksSent = 0;
  uint32_t duplicateAcksSent = 0;
  uint32_t duplicateAcksReceived = 0;
  uint32_t probesAnswered = 0;
  uint32_t resent = 0;
  uint32_t injectedLosses = 0;
  uint32_t malformed = 0;
  uint32_t unsealFailed = 0;
  uint32_t messagesReceived = 0;
  uint32_t messagesSent = 0;
  bool connected = false;
};

class AgentDatagramView {
 public:
  using Deliver = std::function<void(std::vector<uint8_t> body)>;
  using StateChange = std::function<void(bool connected)>;
  // `sealer` (may be null) seals and unseals with the console's NT contexts.
  AgentDatagramView(Deliver deliver, StateChange changed, AgentSealer* sealer,
                    std::function<AgentProfile()> profile);
  ~AgentDatagramView();
  AgentDatagramView(const AgentDatagramView&) = delete;
  AgentDatagramView& operator=(const AgentDatagramView&) = delete;

  bool bind(const std::string& address, uint16_t port);
  void start();
  void stop();

  void setInjection(const DatagramInjection& injection) { faults_.configure(injection); }
  // How long unacknowledged datagrams wait before they are sent again.
  void setRetransmitInterval(std::chrono::milliseconds interval);

  // Sends one message; `tokens` when it is run-length tokens already (each
  // fragment then ends between tokens and is marked compressed). False when
  // no console is connected, the window stays full for 30 s, a plain
  // message passes 32,768 bytes or the agent stops.
  bool sendMessage(std::span<const uint8_t> body, bool tokens);
  // Resets the view link (type 11) or ends the session (type 3).
  bool sendReset();
  bool sendEnd();

  bool connected() const;
  DatagramViewCounters counters() const;
  bool waitFor(const std::function<bool(const DatagramViewCounters&)>& condition,
               std::chrono::milliseconds timeout) const;

 private:
  using Clock = std::chrono::steady_clock;
  struct InFlight {
    uint8_t sequence = 0;
    std::vector<uint8_t> bytes;
  };

  void run();
  void deliverLoop();
  // With mutex_ held.
  void handleLocked(std::span<const uint8_t> bytes, const sockaddr_in& from);
  void dataLocked(std::span<const uint8_t> bytes);
  void takeInOrderLocked(std::span<const uint8_t> bytes);
  void acknowledgeLocked(uint8_t ack);
  void resendLocked();
  void resetLocked();
  void controlLocked(uint8_t type, uint8_t ack = 0);
  // Sends through the injected faults.
  void transmit(std::vector<uint8_t> bytes);
  void putOutLocked(std::vector<uint8_t> bytes);
  void sendNow(std::span<const uint8_t> bytes);
  void wake();
  bool consoleSeals() const;

  Deliver deliver_;
  StateChange changed_;
  AgentSealer* sealer_;
  std::function<AgentProfile()> profile_;
  FaultInjector faults_;

  int fd_ = -1;
  int stopFd_ = -1;
  int wakeFd_ = -1;
  std::thread thread_;
  std::thread deliverer_;

  std::mutex sendMutex_;  // one message at a time

  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool stopping_ = false;
  sockaddr_in console_{};
  bool haveConsole_ = false;
  bool connected_ = false;
  std::chrono::milliseconds retransmit_{1000};
  uint8_t nextSequence_ = 0;
  std::deque<InFlight> inFlight_;
  Clock::time_point lastProgress_{};
  uint8_t lastInOrder_ = 0xFF;
  std::map<uint8_t, std::vector<uint8_t>> early_;
  std::vector<uint8_t> assembling_;
  bool assembly_ = false;
  int duplicateAckValue_ = -1;
  Clock::time_point duplicateAckAt_{};
  std::deque<std::vector<uint8_t>> deliveries_;
  DelayLine inbound_;
  DelayLine outbound_;
  DatagramViewCounters counters_;
};

}  // namespace zel::refagent
