// The agent's side of the TCP view link: it listens on the view port (the
// request port plus one), reads the console's frames (decrypting RC4 or
// unsealing as the session's security says), tells the transport's own
// messages (pause, resume, end, the console name, keep-alives) from the
// tools' messages, and sends bodies to the console: plain, compressed with
// its own encoder, encrypted, or as the channel-4 names updates and log
// records. Agents of version 0x800 or later send a keep-alive of their own
// when they have sent nothing for a while.
//
// Channel services of the agent (display orders, chat, file transfer ...)
// register a handler per channel and answer through send().
//
// Threads: one thread accepts the console's connection and reads it; a newer
// connection replaces an older one. send() may be called from any thread;
// sends are serialised and end when the agent stops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "refagent/agent_profile.h"

namespace zel::refagent {

class AgentDatagramView;

// Sealing with the NT security contexts the console established.
class AgentSealer {
 public:
  virtual ~AgentSealer() = default;
  // True when the console asked for sealing on its contexts.
  virtual bool sealing() const = 0;
  virtual std::optional<std::vector<uint8_t>> seal(std::span<const uint8_t> body) = 0;
  virtual std::optional<std::vector<uint8_t>> unseal(std::span<const uint8_t> sealed) = 0;
};

// One message the console sent, as the agent understood it.
struct ViewMessage {
  int channel = 0;  // the tool frame's channel, or 0
  uint8_t flags = 0;
  std::vector<uint8_t> body;  // decrypted
};

struct ViewCounters {
  uint32_t connections = 0;
  uint32_t framesReceived = 0;
  uint32_t messages = 0;  // tool and remote-view messages
  uint64_t messageBytes = 0;
  uint32_t pauses = 0;
  uint32_t resumes = 0;
  uint32_t ends = 0;
  uint32_t keepAlivesReceived = 0;
  uint32_t keepAlivesSent = 0;
  uint32_t badFrames = 0;     // frames with a broken header; the connection was dropped
  uint32_t unsealFailed = 0;  // bodies that did not unseal
  uint32_t framesSent = 0;
  std::string consoleName;            // from the latest announcement
  std::vector<uint8_t> controlOrder;  // 3, 6, 7 and 'N' (announcement) as they came
  bool connected = false;
};

enum class ViewSendMode {
  kPlain,
  kCompressed,  // run-length tokens, flag 0x08 (bodies up to 32,768 bytes)
  kTokens,      // the body is given as run-length tokens already; flag 0x08
};

class AgentViewLink {
 public:
  // `profile` gives the agent's current version and security settings;
  // `sealer` (may be null) the NT contexts.
  AgentViewLink(std::function<AgentProfile()> profile, AgentSealer* sealer);
  ~AgentViewLink();
  AgentViewLink(const AgentViewLink&) = delete;
  AgentViewLink& operator=(const AgentViewLink&) = delete;

  // Binds the view port; with `refuse` it is held but never listened on, so
  // the console's connect is refused. False when the port cannot be bound.
  bool bind(const std::string& address, uint16_t port, bool refuse);
  // Starts the thread; the port must be bound.
  void start();
  void stop();

  // Sends one body to the console; false when no console is connected, the
  // body cannot be sent this way or the agent stops.
  bool send(std::span<const uint8_t> body, ViewSendMode mode = ViewSendMode::kPlain);
  // A routed body of a channel other than 0: 0xBD, u16 length, channel, then
  // `payload` (from byte 4).
  bool sendToChannel(int channel, std::span<const uint8_t> payload,
                     ViewSendMode mode = ViewSendMode::kPlain);
  // Channel 4 names update, with `rest` appended to the same body.
  bool sendNames(const std::string& machine, const std::string& user,
                 std::span<const uint8_t> rest = {});
  struct LogRecord {
    uint8_t subCode = 3;  // 3 or 4
    uint32_t flags = 0x40;
    std::string text;
  };
  // One body of channel-4 log records.
  bool sendLog(const std::vector<LogRecord>& records);

  // Faults.
  bool sendGarbage();      // a frame header without its markers
  void resetConnection();  // drop the connection at once (RST)
  // A frame with `flags` around `body` as given, neither encrypted nor sealed.
  bool sendForged(std::span<const uint8_t> body, uint8_t flags);

  // How often an idle agent of version 0x800 or later sends its keep-alive;
  // 0: never (a silent agent).
  void setKeepAliveInterval(std::chrono::milliseconds interval);
  // Keep the bodies of received messages for messages() (on by default,
  // the newest 4,096).
  void setRecording(bool on);

  // Carries the link over datagrams (a UDP or IPX session) while no console
  // is connected over TCP; set before start().
  void carryOverDatagrams(AgentDatagramView* datagrams) { datagrams_ = datagrams; }
  // A message the datagram link put together, and its state.
  void receiveFromDatagrams(std::vector<uint8_t> body);
  void datagramsConnected(bool connected);

  using ChannelService = std::function<void(const ViewMessage& message, AgentViewLink& link)>;
  // Called on the agent's thread for each message of `channel` (0..6).
  void setChannelService(int channel, ChannelService service);
  // Also called for each message of `channel`, after its service, in the
  // order they were added (for services that watch a channel another serves).
  void addChannelObserver(int channel, ChannelService observer);

  ViewCounters counters() const;
  std::vector<ViewMessage> messages() const;
  bool waitFor(const std::function<bool(const ViewCounters&)>& condition,
               std::chrono::milliseconds timeout) const;

 private:
  struct Connection;

  void run();
  void accept();
  // Reads what is available; false when the connection ended.
  bool readAvailable();
  void handleMessage(uint8_t flags, std::vector<uint8_t> body);
  void maybeKeepAlive();
  bool sendFrame(std::vector<uint8_t> body, uint8_t flags, bool protect = true);
  // send() for a body this link may keep.
  bool sendBody(std::vector<uint8_t> body, ViewSendMode mode);
  // Sends one frame whose body is `first` followed by `second`, with the
  // send mutex held.
  bool writeFrameLocked(Connection& connection, uint8_t flags, std::span<const uint8_t> first,
                        std::span<const uint8_t> second);
  int pollTimeoutMs();
  void dropConnection(bool reset);
  void update(const std::function<void(ViewCounters&)>& change);

  std::function<AgentProfile()> profile_;
  AgentSealer* sealer_;
  AgentDatagramView* datagrams_ = nullptr;
  int listenFd_ = -1;
  int stopFd_ = -1;
  bool listening_ = false;
  std::thread thread_;

  std::shared_ptr<Connection> currentConnection() const;

  std::mutex sendMutex_;  // held around every send
  mutable std::mutex connectionMutex_;
  std::shared_ptr<Connection> connection_;          // under connectionMutex_
  std::chrono::steady_clock::time_point lastSent_;  // under connectionMutex_

  // Bytes read but not yet a whole frame: the first inboundUsed_ of inbound_
  // (agent thread).
  static constexpr size_t kInboundCapacity = 256 * 1024;
  std::vector<uint8_t> inbound_;
  size_t inboundUsed_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  ViewCounters counters_;
  std::deque<ViewMessage> messages_;
  bool recording_ = true;
  std::chrono::milliseconds keepAliveInterval_{10000};
  ChannelService services_[7];
  std::vector<ChannelService> observers_[7];
};

}  // namespace zel::refagent
