// The datagram view link through the real proxy and the reference agent on
// UDP alone: connecting on the first send, messages both ways (also under
// loss, duplication, delay and reordering), the agent's reset and end, the
// link lost to unanswered probes, and the disconnect at teardown.
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "platform/registry/registry.h"
#include "platform/system/identity.h"
#include "proxy/ipx_mapping.h"
#include "proxy/tests/relay_datagram_fixture.h"
#include "shared/agent_requests.h"
#include "shared/codes.h"

namespace zel::proxy::testing {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

constexpr auto kGenerous = 60s;
constexpr uint32_t kProbeMs = 300;

// The seed of the injected faults: ZEL_TEST_SEED replays a run.
uint32_t faultSeed() {
  const char* text = std::getenv("ZEL_TEST_SEED");
  return text != nullptr ? static_cast<uint32_t>(std::strtoul(text, nullptr, 0)) : 20261213u;
}

class RelayDatagramView : public UdpRelayFixture {
 protected:
  std::vector<std::pair<std::string, std::string>> environment() const override {
    auto variables = UdpRelayFixture::environment();
    variables.push_back({"ZEL_RELAY_DATAGRAM_PROBE_MS", std::to_string(kProbeMs)});
    return variables;
  }
  void SetUp() override {
    RelayFixture::SetUp();
    if (HasFatalFailure()) return;
    up_ = true;
    agent_->datagramView().setRetransmitInterval(100ms);
  }
  void TearDown() override {
    clients_.clear();
    // Nothing to close when the proxy never came up.
    if (!up_) return;
    for (int channel = 0; channel < shared::kChannelCount; ++channel)
      global_.close(channel, agentAddress());
  }

  SessionClient& open(int32_t channel) {
    std::unique_ptr<SessionClient> client = openBound(channel);
    EXPECT_TRUE(client);
    clients_.push_back(std::move(client));
    return *clients_.back();
  }

  bool agentSees(const std::function<bool(const refagent::ViewCounters&)>& condition) {
    return agent_->view().waitFor(condition, kGenerous);
  }
  bool linkSees(const std::function<bool(const refagent::DatagramViewCounters&)>& condition) {
    return agent_->datagramView().waitFor(condition, kGenerous);
  }

  static SessionClient::Received next(SessionClient& client) { return client.receive(60000); }

  std::vector<std::unique_ptr<SessionClient>> clients_;
  bool up_ = false;
};

TEST_F(RelayDatagramView, TheFirstSendConnectsAndMessagesGoBothWays) {
  SessionClient& chat = open(1);
  EXPECT_EQ(chat.area().protocolType, shared::protocol_type::kUdp);
  const Bytes hello = toolFrame(1, Bytes(1016, 'h'));
  EXPECT_EQ(chat.send(hello), 0);
  ASSERT_TRUE(agentSees([](const refagent::ViewCounters& c) { return c.messages >= 1; }));
  refagent::ViewCounters seen = agent_->view().counters();
  // Channel 0 is not open: the pause goes first, then the console's name.
  EXPECT_EQ(seen.controlOrder, (std::vector<uint8_t>{6, 'N'}));
  EXPECT_EQ(seen.consoleName, system::computerName());
  ASSERT_EQ(agent_->view().messages().size(), 1u);
  EXPECT_EQ(agent_->view().messages()[0].body, hello);
  EXPECT_EQ(agent_->datagramView().counters().connects, 1u);

  // The agent's messages: plain, compressed, and the largest the console
  // puts together.
  refagent::AgentViewLink& agentView = agent_->view();
  ASSERT_TRUE(agentView.sendToChannel(1, Bytes{9, 8}));
  Bytes scene(30000);
  for (size_t i = 0; i < scene.size(); ++i)
    scene[i] = static_cast<uint8_t>((i / 700) * 3);
  Bytes routed = {0xBD, 0, 0, 1};
  routed.insert(routed.end(), scene.begin(), scene.end());
  ASSERT_TRUE(agentView.send(routed, refagent::ViewSendMode::kCompressed));
  Bytes largest(32768 - 4, 'L');
  ASSERT_TRUE(agentView.sendToChannel(1, largest));
  EXPECT_EQ(next(chat).body, (Bytes{0xBD, 6, 0, 1, 9, 8}));
  EXPECT_EQ(next(chat).body, routed);
  SessionClient::Received big = next(chat);
  ASSERT_EQ(big.body.size(), 32768u);
  EXPECT_EQ(Bytes(big.body.begin() + 4, big.body.end()), largest);
}

TEST_F(RelayDatagramView, TenThousandMessagesEachWayUnderLossDuplicationAndReordering) {
  refagent::DatagramInjection injection;
  for (refagent::DatagramFaults* faults : {&injection.toConsole, &injection.fromConsole}) {
    faults->loss = 0.10;
    faults->duplicate = 0.05;
    faults->reorder = 0.25;
    faults->delay = 1ms;
    faults->reorderDelay = 5ms;
  }
  injection.seed = faultSeed();
  SCOPED_TRACE("seed " + std::to_string(injection.seed) + " (ZEL_TEST_SEED replays it)");
  agent_->datagramView().setInjection(injection);
  agent_->view().setRecording(false);

  constexpr int kMessages = 10000;
  SessionClient& up = open(1);
  SessionClient& down = open(2);
  // The agent checks what arrives on channel 1 as it comes.
  std::mt19937 upSizes(injection.seed);
  std::atomic<int> upReceived{0};
  std::atomic<int> upWrong{0};
  std::vector<size_t> upSizeList(kMessages);
  for (size_t& size : upSizeList)
    size = std::uniform_int_distribution<size_t>(1, 2000)(upSizes);
  agent_->view().setChannelService(1, [&](const refagent::ViewMessage& m,
                                          refagent::AgentViewLink&) {
    const int index = upReceived.load();
    if (index >= kMessages || m.body != toolFrame(1, numberedPayload(index, upSizeList[index]))) {
      upWrong.fetch_add(1);
    }
    upReceived.fetch_add(1);
  });

  // The console's first message connects the link; the agent answers after it.
  ASSERT_EQ(up.send(toolFrame(1, numberedPayload(0, upSizeList[0]))), 0);
  std::thread agentSender([&] {
    std::mt19937 sizes(injection.seed + 1);
    for (int i = 0; i < kMessages; ++i) {
      const size_t size = std::uniform_int_distribution<size_t>(1, 2000)(sizes);
      if (!agent_->view().sendToChannel(2, numberedPayload(i, size))) return;
    }
  });
  std::thread consoleReceiver([&] {
    std::mt19937 sizes(injection.seed + 1);
    for (int i = 0; i < kMessages; ++i) {
      const size_t size = std::uniform_int_distribution<size_t>(1, 2000)(sizes);
      SessionClient::Received got = next(down);
      if (got.body != routedBody(2, numberedPayload(i, size))) {
        // Length 0 with status -100: nothing came within a minute.
        ADD_FAILURE() << "message " << i << " to the console: length " << got.length << ", status "
                      << got.status;
        return;
      }
    }
  });
  for (int i = 1; i < kMessages; ++i) {
    if (up.send(toolFrame(1, numberedPayload(i, upSizeList[i]))) != 0) {
      ADD_FAILURE() << "message " << i << " to the agent was not sent";
      break;
    }
  }
  consoleReceiver.join();
  agentSender.join();
  ASSERT_TRUE(
      agentSees([&](const refagent::ViewCounters&) { return upReceived.load() >= kMessages; }));
  EXPECT_EQ(upWrong.load(), 0);
  refagent::DatagramViewCounters link = agent_->datagramView().counters();
  EXPECT_GT(link.injectedLosses, 0u);
  EXPECT_GT(link.dataOutOfOrder, 0u) << "duplicates and reordering reached the agent";
  EXPECT_GT(link.resent, 0u);
}

TEST_F(RelayDatagramView, TheAgentsResetAndEndReachTheChannels) {
  SessionClient& view = open(0);
  SessionClient& chat = open(1);
  ASSERT_EQ(chat.send(toolFrame(1, Bytes{1})), 0);
  ASSERT_TRUE(agentSees([](const refagent::ViewCounters& c) { return c.messages >= 1; }));

  ASSERT_TRUE(agent_->datagramView().sendReset());
  EXPECT_EQ(next(view).length, shared::notification::kViewReset);
  EXPECT_TRUE(linkSees([](const refagent::DatagramViewCounters& c) { return c.resetAcks == 1; }));
  // The next send connects again and announces the console again.
  ASSERT_EQ(chat.send(toolFrame(1, Bytes{2})), 0);
  ASSERT_TRUE(agentSees([](const refagent::ViewCounters& c) { return c.messages >= 2; }));
  EXPECT_EQ(agent_->datagramView().counters().connects, 2u);
  EXPECT_EQ(agent_->view().counters().controlOrder, (std::vector<uint8_t>{'N', 'N'}));

  ASSERT_TRUE(agent_->datagramView().sendEnd());
  EXPECT_EQ(next(view).length, shared::notification::kSessionEnded);
  EXPECT_EQ(next(view).length, shared::notification::kConnectionLost);
  EXPECT_EQ(next(chat).length, shared::notification::kConnectionLost);
  EXPECT_TRUE(linkSees([](const refagent::DatagramViewCounters& c) { return c.endAcks == 1; }));
  ASSERT_EQ(chat.send(toolFrame(1, Bytes{3})), 0);
  EXPECT_TRUE(agentSees([](const refagent::ViewCounters& c) { return c.messages >= 3; }));
}

TEST_F(RelayDatagramView, EightUnansweredProbesLoseTheLinkAndTheNextSendConnectsAgain) {
  SessionClient& chat = open(1);
  SessionClient& info = open(4);
  ASSERT_EQ(chat.send(toolFrame(1, Bytes{1})), 0);
  ASSERT_TRUE(agentSees([](const refagent::ViewCounters& c) { return c.messages >= 1; }));
  refagent::DatagramInjection deaf;
  deaf.fromConsole.loss = 1.0;
  agent_->datagramView().setInjection(deaf);
  EXPECT_EQ(next(chat).length, shared::notification::kConnectionLost);
  EXPECT_EQ(next(info).length, shared::notification::kConnectionLost);
  std::vector<std::string> log = info.drainLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "Disconnected from the view port."), log.end());
  // At least eight probes went unanswered (the agent heard none of them); the
  // agent's thread may count the last one after the proxy gave up.
  EXPECT_TRUE(
      linkSees([](const refagent::DatagramViewCounters& c) { return c.injectedLosses >= 8; }));

  agent_->datagramView().setInjection({});
  ASSERT_EQ(chat.send(toolFrame(1, Bytes{2})), 0);
  EXPECT_TRUE(agentSees([](const refagent::ViewCounters& c) { return c.messages >= 2; }));
  EXPECT_EQ(agent_->datagramView().counters().connects, 2u);
}

TEST_F(RelayDatagramView, ClosingTheLastChannelDisconnects) {
  SessionClient& chat = open(1);
  ASSERT_EQ(chat.send(toolFrame(1, Bytes{1})), 0);
  ASSERT_TRUE(linkSees([](const refagent::DatagramViewCounters& c) { return c.connected; }));
  clients_.clear();
  EXPECT_EQ(global_.close(1, agentAddress()), 0);
  EXPECT_TRUE(linkSees(
      [](const refagent::DatagramViewCounters& c) { return c.disconnects == 1 && !c.connected; }));
}

TEST_F(RelayDatagramView, AnIpxAddressTravelsInUdpToItsMappedEndpoints) {
  const shared::ClientAddress ipx =
      shared::ClientAddress::ipx({0x00, 0x00, 0xAB, 0xCD}, {0x00, 0xC0, 0xF0, 0x12, 0x34, 0x56});
  const shared::ClientAddress unmapped =
      shared::ClientAddress::ipx({0x00, 0x00, 0xAB, 0xCE}, {0x00, 0xC0, 0xF0, 0x12, 0x34, 0x56});
  const shared::ClientAddress here =
      shared::ClientAddress::ipx({0x00, 0x00, 0x00, 0x01}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x01});
  std::optional<registry::Key> map =
      registry::Key::create(registry::Hive::kLocalMachine, kIpxMapKey);
  ASSERT_TRUE(map);
  ASSERT_EQ(map->writeText("0000abcd:00c0f0123456", "127.0.0.2:" + std::to_string(agent_->port())),
            registry::Status::kOk);
  ASSERT_EQ(map->writeText("00000001:000000000001", "127.0.0.1:1761"), registry::Status::kOk);

  EXPECT_EQ(global_.open(ownPid(), 1, unmapped).status, shared::global_status::kNotFound);
  // The local-machine rule follows the map.
  EXPECT_EQ(global_.open(ownPid(), 1, here).status, shared::global_status::kLocalMachine);

  GlobalClient::OpenResult open = global_.open(ownPid(), 1, ipx);
  ASSERT_EQ(open.status, shared::global_status::kOk);
  auto chat = std::make_unique<SessionClient>();
  ASSERT_TRUE(chat->bind(global_, open.section, 1));
  EXPECT_EQ(chat->area().protocolType, shared::protocol_type::kIpx);
  TransactionResult query = chat->transaction(shared::encodeAgentQuery(), 20000);
  EXPECT_TRUE(query.valid) << "the request link reaches the agent's request port";
  EXPECT_EQ(chat->send(toolFrame(1, Bytes{'i', 'p', 'x'})), 0);
  ASSERT_TRUE(agentSees([](const refagent::ViewCounters& c) { return c.messages >= 1; }));
  ASSERT_TRUE(agent_->view().sendToChannel(1, Bytes{'o', 'k'}));
  EXPECT_EQ(next(*chat).body, (Bytes{0xBD, 6, 0, 1, 'o', 'k'}));
  chat.reset();
  EXPECT_EQ(global_.close(1, ipx), 0);
  EXPECT_TRUE(linkSees([](const refagent::DatagramViewCounters& c) { return c.disconnects == 1; }));
  registry::deleteKey(registry::Hive::kLocalMachine, kIpxMapKey);
}

}  // namespace
}  // namespace zel::proxy::testing
