// The datagram view link on a real socket against a hand-driven agent
// socket in the same process: what goes on the wire for a connect, a message
// of two fragments, a full window and its retransmission, and datagrams that
// arrive out of order, and when what the agent misses goes again.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "proxy/datagram/datagram_view_link.h"

namespace zel::proxy::datagram {
namespace {

using Bytes = std::vector<uint8_t>;

class RecordingHost : public DatagramLinkHost {
 public:
  bool remoteViewOpen() const override { return true; }
  void deliverFromAgent(std::span<const uint8_t> body, const FlowWaitContext&) override {
    std::lock_guard lock(mutex);
    delivered.emplace_back(body.begin(), body.end());
  }
  std::optional<PendingMessage> reserveFromAgent(std::span<const uint8_t>,
                                                 const FlowWaitContext&) override {
    return std::nullopt;
  }
  void commitFromAgent(PendingMessage, size_t, const FlowWaitContext&) override {}
  void abandonFromAgent(PendingMessage) override {}
  void viewLinkLost() override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex);
      ++lost;
      hook = onLost;
    }
    if (hook) hook();
  }
  void viewReset() override {}
  void agentEnded() override {}

  std::mutex mutex;
  std::vector<Bytes> delivered;
  int lost = 0;
  // Runs where a tool would hear of the lost link.
  std::function<void()> onLost;
};

class DatagramLinkWire : public ::testing::Test {
 protected:
  void SetUp() override {
    agent_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(agent_, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    socklen_t size = sizeof endpoint_;
    getsockname(agent_, reinterpret_cast<sockaddr*>(&endpoint_), &size);
    area_ = std::make_unique<shared::SessionArea>();
    DatagramLinkParts parts;
    parts.area = area_.get();
    parts.host = &host_;
    parts.log = &log_;
    parts.texts = &texts_;
    parts.timings.resendMs = resendMs_;
    parts.timings.resendFloorMs = resendFloorMs_;
    parts.timings.answerMs = 100;  // the agent here never answers the disconnect
    parts.timings.probeMs = probeMs_;
    parts.consoleName = "CONSOLE";
    parts.viewEndpoint = endpoint_;
    link_ = std::make_unique<DatagramViewLink>(parts);
    ASSERT_TRUE(link_->start());
    console_ = endpoint_;
    console_.sin_port = htons(link_->localPort());
  }
  void TearDown() override {
    link_.reset();
    close(agent_);
  }

  // The next datagram from the console, waiting up to 20 s; empty on none.
  // With skipProbes_, probes are passed over.
  Bytes receive() {
    while (true) {
      pollfd readable{agent_, POLLIN, 0};
      if (poll(&readable, 1, 20000) <= 0) return {};
      Bytes bytes(1500);
      ssize_t got = recv(agent_, bytes.data(), bytes.size(), 0);
      bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
      if (!skipProbes_ || bytes.empty() || bytes[0] != 9) return bytes;
    }
  }
  void reply(const Bytes& bytes) {
    sendto(agent_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&console_),
           sizeof console_);
  }
  // Answers the connect and acknowledges the name announcement (sequence 0).
  void connect(std::future<int32_t>& first) {
    ASSERT_EQ(receive(), (Bytes{1, 0, 0, 0}));
    reply({2, 0, 0, 0});
    Bytes announcement = receive();
    ASSERT_GE(announcement.size(), 4u);
    EXPECT_EQ(announcement[0], 6);
    EXPECT_EQ(announcement[1], 0);
    EXPECT_EQ(announcement[3], 0x02);
    reply({7, 0, 0, 0});
    (void)first;
  }
  // Connects with a first message of one byte (sequence 1) and
  // acknowledges it: after the recorded 0 the first acknowledgement 1 only
  // records, the second frees the slot.
  void sendFirstAndAcknowledge() {
    std::future<int32_t> sent =
        std::async(std::launch::async, [&] { return link_->send(Bytes{1}); });
    connect(sent);
    ASSERT_EQ(receive()[1], 1);
    ASSERT_EQ(sent.get(), 1);
    reply({7, 0, 1, 0});
    reply({7, 0, 1, 0});
  }

  uint32_t probeMs_ = 10000;
  uint32_t resendMs_ = 200;
  // As long as the first retransmission time: no probes of a window that
  // does not move.
  uint32_t resendFloorMs_ = 200;
  bool skipProbes_ = false;
  int agent_ = -1;
  sockaddr_in endpoint_{};
  sockaddr_in console_{};
  std::unique_ptr<shared::SessionArea> area_;
  RecordingHost host_;
  SessionLog log_;
  RelayTexts texts_;
  std::unique_ptr<DatagramViewLink> link_;
};

TEST_F(DatagramLinkWire, AMessageOf1016BytesGoesAsTwoFragments) {
  const Bytes message(1016, 'm');
  std::future<int32_t> sent = std::async(std::launch::async, [&] { return link_->send(message); });
  connect(sent);
  Bytes first = receive();
  Bytes second = receive();
  ASSERT_EQ(first.size(), 512u);
  ASSERT_EQ(second.size(), 512u);
  EXPECT_EQ((Bytes{first[0], first[1], first[3]}), (Bytes{6, 1, 0x03}));
  EXPECT_EQ((Bytes{second[0], second[1], second[3]}), (Bytes{6, 2, 0x00}));
  EXPECT_EQ(sent.get(), 1016);
}

TEST_F(DatagramLinkWire, TheFifthWaitsAndAllFourAreResentInOrder) {
  std::future<int32_t> sent = std::async(std::launch::async, [&] { return link_->send(Bytes{1}); });
  connect(sent);
  ASSERT_EQ(receive()[1], 1);  // the message itself, sequence 1
  EXPECT_EQ(sent.get(), 1);
  for (uint8_t sequence = 2; sequence <= 4; ++sequence) {
    ASSERT_EQ(link_->send(Bytes{sequence}), 1);
    ASSERT_EQ(receive()[1], sequence);
  }
  // Four in flight: the fifth waits, and after a period all four go again.
  std::future<int32_t> fifth =
      std::async(std::launch::async, [&] { return link_->send(Bytes{5}); });
  for (uint8_t sequence = 1; sequence <= 4; ++sequence) {
    Bytes again = receive();
    ASSERT_EQ(again.size(), 5u);
    EXPECT_EQ(again[1], sequence);
  }
  EXPECT_EQ(fifth.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  // The agent acknowledges each; after the recorded 0 only the second and
  // later ones pass the screen, and each covers the four before it.
  for (uint8_t sequence = 1; sequence <= 4; ++sequence)
    reply({7, 0, sequence, 0});
  Bytes next = receive();
  while (next.size() == 5 && next[1] != 5)
    next = receive();  // resent ones still under way
  ASSERT_EQ(next.size(), 5u);
  EXPECT_EQ(next[1], 5);
  EXPECT_EQ(fifth.get(), 1);
}

TEST_F(DatagramLinkWire, EarlyDatagramsAreHeldThenAcknowledgedAndDeliveredInOrder) {
  std::future<int32_t> sent = std::async(std::launch::async, [&] { return link_->send(Bytes{1}); });
  connect(sent);
  receive();
  sent.get();
  reply({6, 0, 1, 0x02, 'a'});
  EXPECT_EQ(receive(), (Bytes{7, 0, 0, 0}));
  reply({6, 3, 1, 0x02, 'c'});  // last+3: held, the gap reported
  EXPECT_EQ(receive(), (Bytes{8, 0, 0, 0}));
  reply({6, 6, 1, 0x02, 'f'});  // last+6: dropped, no second report of 0
  reply({6, 2, 1, 0x02, 'b'});  // last+2: held
  reply({6, 1, 1, 0x02, 'x'});
  EXPECT_EQ(receive(), (Bytes{7, 0, 1, 0}));
  EXPECT_EQ(receive(), (Bytes{7, 0, 2, 0}));
  EXPECT_EQ(receive(), (Bytes{7, 0, 3, 0}));
  std::lock_guard lock(host_.mutex);
  EXPECT_EQ(host_.delivered, (std::vector<Bytes>{{'a'}, {'x'}, {'b'}, {'c'}}));
}

class DatagramLinkProbes : public DatagramLinkWire {
 protected:
  DatagramLinkProbes() { probeMs_ = 100; }
};

// A tool hears of the lost link (-1) only once the link is down: a send
// made as soon as the -1 is read connects again before any data goes out.
TEST_F(DatagramLinkProbes, UnansweredProbesLoseTheLinkBeforeTheToolsHearOfIt) {
  ASSERT_NO_FATAL_FAILURE(sendFirstAndAcknowledge());
  std::promise<bool> connectedWhenHeard;
  host_.onLost = [&] { connectedWhenHeard.set_value(link_->connected()); };
  // The agent answers none of the eight probes (nor anything sent again).
  for (int probes = 0; probes < 8;) {
    Bytes got = receive();
    ASSERT_FALSE(got.empty());
    if (got[0] == 9) ++probes;
  }
  EXPECT_FALSE(connectedWhenHeard.get_future().get());

  std::future<int32_t> again =
      std::async(std::launch::async, [&] { return link_->send(Bytes{2}); });
  EXPECT_EQ(receive(), (Bytes{1, 0, 0, 0}));
  reply({2, 0, 0, 0});
  Bytes announcement = receive();
  ASSERT_GE(announcement.size(), 4u);
  EXPECT_EQ((Bytes{announcement[0], announcement[1]}), (Bytes{6, 0}));
  reply({7, 0, 0, 0});
  EXPECT_EQ(receive()[1], 1);
  EXPECT_EQ(again.get(), 1);
}

class DatagramLinkIdle : public DatagramLinkWire {
 protected:
  // Far longer than the test waits for anything.
  DatagramLinkIdle() { probeMs_ = 3600000; }
};

// A message sent on an idle link whose acknowledgement is lost goes out again
// after a retransmission period, not after the link's probe time.
TEST_F(DatagramLinkIdle, TheOnlyDatagramInFlightIsSentAgain) {
  ASSERT_NO_FATAL_FAILURE(sendFirstAndAcknowledge());
  // The link idle: a probe is answered once the acknowledgements are taken.
  reply({9, 0, 1, 0});
  EXPECT_EQ(receive(), (Bytes{10, 0, 0xFF, 0}));

  ASSERT_EQ(link_->send(Bytes{2}), 1);
  Bytes message = receive();
  ASSERT_EQ(message.size(), 5u);
  EXPECT_EQ(message[1], 2);
  // Its acknowledgement never comes.
  EXPECT_EQ(receive(), message);
}

// The first retransmission time is far beyond the test: whatever goes again
// goes on the agent's report or after a copy. The window that does not move
// is probed; the agent here answers only where a test says so.
class DatagramLinkRecovery : public DatagramLinkWire {
 protected:
  DatagramLinkRecovery() {
    resendMs_ = 3600000;
    resendFloorMs_ = 20;
    skipProbes_ = true;
  }
  // Sends messages of one byte numbered from `first` up to `last` (the
  // sequence numbers they get), each read off the wire.
  void sendNumbered(uint8_t first, uint8_t last) {
    for (int sequence = first; sequence <= last; ++sequence) {
      ASSERT_EQ(link_->send(Bytes{static_cast<uint8_t>(sequence)}), 1);
      ASSERT_EQ(receive()[1], sequence);
    }
  }
};

// The agent reports 1 missing (2 and 3 came): 1 alone goes again, and when
// that copy is lost too (the agent stays quiet, as it does for a second
// after a report) it goes once more, long before the first retransmission
// time would send anything. Once it is acknowledged nothing more goes.
TEST_F(DatagramLinkRecovery, AReportedGapGoesAloneAndItsLostCopyAgain) {
  ASSERT_NO_FATAL_FAILURE(sendFirstAndAcknowledge());  // sequence 1, E = 1
  sendNumbered(2, 4);
  reply({8, 0, 1, 0});
  for (int copy = 0; copy < 2; ++copy) {
    Bytes again = receive();
    ASSERT_EQ(again.size(), 5u);
    EXPECT_EQ(again[1], 2) << "copy " << copy;
  }
  reply({7, 0, 4, 0});
  reply({9, 0, 4, 0});
  Bytes next = receive();
  while (next.size() == 5 && next[1] == 2)
    next = receive();  // a copy under way before the acknowledgement came
  EXPECT_EQ(next, (Bytes{10, 0, 0xFF, 0}));
}

// After the first retransmission time sends the window again, a copy that is
// lost goes again alone: the datagram after it does not come in between, as
// it would if the next copy waited for the next period. (The two datagrams
// are the fragments of one message, so that the period cannot end between
// them.)
template <uint32_t kResendMs, uint32_t kFloorMs>
class DatagramLinkTimed : public DatagramLinkWire {
 protected:
  DatagramLinkTimed() {
    resendMs_ = kResendMs;
    resendFloorMs_ = kFloorMs;
  }
};
using DatagramLinkPeriod = DatagramLinkTimed<1000, 1000>;

TEST_F(DatagramLinkPeriod, ALostCopyGoesAgainBeforeTheNextPeriod) {
  ASSERT_NO_FATAL_FAILURE(sendFirstAndAcknowledge());
  ASSERT_EQ(link_->send(Bytes(1016, 'm')), 1016);
  std::vector<uint8_t> sequences;
  while (sequences.size() < 6) {
    Bytes got = receive();
    ASSERT_EQ(got.size(), 512u);
    sequences.push_back(got[1]);
  }
  EXPECT_EQ(sequences, (std::vector<uint8_t>{2, 3, 2, 3, 2, 2}));
}

// Datagrams overtaken by later ones, their gap reported and their answer
// coming right after, at no loss: nothing goes twice.
using DatagramLinkReordered = DatagramLinkTimed<3600000, 3600000>;

TEST_F(DatagramLinkReordered, NoDatagramIsSentTwice) {
  ASSERT_NO_FATAL_FAILURE(sendFirstAndAcknowledge());  // sequence 1, E = 1
  for (int sequence = 2; sequence < 42; ++sequence) {
    ASSERT_EQ(link_->send(Bytes{static_cast<uint8_t>(sequence)}), 1);
    Bytes got = receive();
    ASSERT_EQ(got.size(), 5u);
    ASSERT_EQ(got[1], sequence);
    if (sequence % 3 == 0) reply({8, 0, static_cast<uint8_t>(sequence - 1), 0});
    reply({7, 0, static_cast<uint8_t>(sequence), 0});
  }
  // The probe's answer comes after everything before it has been handled.
  reply({9, 0, 41, 0});
  EXPECT_EQ(receive(), (Bytes{10, 0, 0xFF, 0}));
  EXPECT_EQ(link_->counters().resent, 0u);
}

// The agent got 1 but neither 2 nor what came after it, so it has no gap
// to report (or its report was lost): the window does not move, a probe
// asks, and its answer shows 2 missing, which goes again.
TEST_F(DatagramLinkRecovery, AProbeFindsTheGapNobodyReported) {
  ASSERT_NO_FATAL_FAILURE(sendFirstAndAcknowledge());
  sendNumbered(2, 3);
  skipProbes_ = false;
  Bytes probe = receive();
  ASSERT_EQ(probe.size(), 4u);
  EXPECT_EQ(probe[0], 9);
  reply({10, 0, 1, 0});
  skipProbes_ = true;
  Bytes again = receive();
  ASSERT_EQ(again.size(), 5u);
  EXPECT_EQ(again[1], 2);
  EXPECT_GE(link_->counters().stallProbes, 1u);
}

}  // namespace
}  // namespace zel::proxy::datagram
