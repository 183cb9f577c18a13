// The TCP view link through the real proxy and the reference agent: opening
// it, the transport's own messages, routing, the link's end, keep-alives by
// agent version and flow control.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/system/identity.h"
#include "proxy/tests/relay_fixture.h"
#include "shared/agent_requests.h"
#include "shared/codes.h"
#include "shared/view_frame.h"

namespace zel::proxy::testing {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Passed to the proxy as its dead-link time; the keep-alive test waits two and a half times this,
// 2500 ms, for a loss notification.
constexpr uint32_t kDeadMs = 1000;
// Passed as the proxy's node limit; the flow-control test expects a channel's pendingCount never
// to exceed it.
constexpr uint32_t kNodeLimit = 12;
constexpr auto kGenerous = 20s;

bool contains(const std::vector<std::string>& texts, const std::string& wanted) {
  return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

// A chat-style tool frame: 11, u16 length, channel, payload.
Bytes toolFrame(uint8_t channel, const std::string& payload) {
  // The length in bytes 1 and 2 counts the whole frame, head included, low byte first: "hello"
  // gives 4 + 5 = 9, so bytes 9 and 0.
  Bytes body = {11, 0, 0, channel};
  body.insert(body.end(), payload.begin(), payload.end());
  body[1] = static_cast<uint8_t>(body.size());
  body[2] = static_cast<uint8_t>(body.size() >> 8);
  return body;
}

class RelayView : public RelayFixture {
 protected:
  // Shortens the proxy's timings so view waits, keep-alives every 400 ms, dead-link detection and
  // 20 ms flow waits all happen within a test's time.
  std::vector<std::pair<std::string, std::string>> environment() const override {
    auto variables = shortTimings();
    variables.push_back({"ZEL_RELAY_VIEW_WAIT_MS", "300"});
    variables.push_back({"ZEL_RELAY_KEEPALIVE_MS", "400"});
    variables.push_back({"ZEL_RELAY_VIEW_DEAD_MS", std::to_string(kDeadMs)});
    variables.push_back({"ZEL_RELAY_FLOW_WAIT_MS", "20"});
    variables.push_back({"ZEL_RELAY_NODE_LIMIT", std::to_string(kNodeLimit)});
    return variables;
  }

  void TearDown() override {
    // Clients go first, then every channel of the agent's address is closed through the global
    // client, but only while relay_ is set.
    clients_.clear();
    for (int channel = 0; channel < shared::kChannelCount; ++channel)
      if (relay_) global_.close(channel, agentAddress());
  }

  // Closes every channel and starts another agent on a new port: the next
  // opens make a new session of the same proxy.
  void freshSession() {
    TearDown();
    refagent::AgentOptions options;
    options.address = "127.0.0.2";
    options.port = 0;
    // configureAgent lets the derived fixtures, such as the refused and session-key ones, apply
    // their options to every new agent as well.
    configureAgent(options);
    agent_ = std::make_unique<refagent::ReferenceAgent>(options);
    std::string error;
    ASSERT_TRUE(agent_->start(&error)) << error;
  }

  // Opens `channel` and records what the agent query would have stored.
  SessionClient& open(int32_t channel) {
    // Clients are held by unique_ptr, so the returned reference stays valid as clients_ grows.
    std::unique_ptr<SessionClient> client = openBound(channel);
    EXPECT_TRUE(client);
    refagent::AgentProfile profile = agent_->profile();
    client->area().agentVersion = profile.version;
    client->area().osType = profile.osType;
    clients_.push_back(std::move(client));
    return *clients_.back();
  }

  // Opens the view port and waits for the agent to see the connection.
  void openView(SessionClient& client) {
    // The connection count taken beforehand makes the wait need a new connection, which matters
    // when the view port is reopened after a loss.
    uint32_t before = agent_->view().counters().connections;
    ASSERT_EQ(client.openView(), 0);
    ASSERT_TRUE(agent_->view().waitFor(
        [&](const refagent::ViewCounters& c) { return c.connections > before && c.connected; },
        kGenerous));
  }

  // The request link is up once an exchange succeeded.
  void query(SessionClient& client) {
    ASSERT_TRUE(client.transaction(shared::encodeAgentQuery(), 10000).valid);
  }

  bool agentSees(const std::function<bool(const refagent::ViewCounters&)>& condition) {
    return agent_->view().waitFor(condition, kGenerous);
  }

  // The next entry of the client's channel, waiting up to 20 s.
  static SessionClient::Received next(SessionClient& client) { return client.receive(20000); }

  std::vector<std::unique_ptr<SessionClient>> clients_;
};

TEST_F(RelayView, FirstMessageGoesAfterPauseAndConsoleName) {
  struct Case {
    int32_t channel;
    std::vector<uint8_t> prologue;  // 'N' stands for the name announcement
  };
  // On channel 1 the agent must see control 6, the pause, before the name announcement; on channel
  // 0 only the announcement.
  const Case cases[] = {{1, {6, 'N'}}, {0, {'N'}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    SessionClient& client = open(c.channel);
    openView(client);
    Bytes first = toolFrame(static_cast<uint8_t>(c.channel), "hello");
    EXPECT_EQ(client.send(first), 0);
    EXPECT_EQ(client.send(toolFrame(static_cast<uint8_t>(c.channel), "again")), 0);
    // Both messages must arrive; the control order checked next then shows the prologue went out
    // only once, not before each message.
    ASSERT_TRUE(agentSees([](const refagent::ViewCounters& v) { return v.messages == 2; }));
    refagent::ViewCounters seen = agent_->view().counters();
    EXPECT_EQ(seen.controlOrder, c.prologue);
    EXPECT_EQ(seen.consoleName, system::computerName());
    std::vector<refagent::ViewMessage> messages = agent_->view().messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].body, first);
    // Flags 0: without a session key the body travels unencrypted, unlike in the session-key test.
    EXPECT_EQ(messages[0].flags, 0);
    EXPECT_EQ(messages[0].channel, c.channel);
    // A fresh session so the next case's prologue is counted against a new agent.
    freshSession();
  }
}

TEST_F(RelayView, AgentBodiesReachTheirChannels) {
  SessionClient& view = open(0);
  SessionClient& chat = open(1);
  SessionClient& info = open(4);
  openView(view);
  refagent::AgentViewLink& agentView = agent_->view();

  // A plain body reaches channel 0 as sent, with no routing head added.
  ASSERT_TRUE(agentView.send(Bytes{1, 2, 3}));
  // Arrives on channel 1 as 0xBD, 6, 0, 1, 9, 8: a four-byte head whose length, 6, is the head
  // plus the two payload bytes.
  ASSERT_TRUE(agentView.sendToChannel(1, Bytes{9, 8}));
  ASSERT_TRUE(agentView.sendToChannel(3, Bytes{5}));  // closed: dropped
  ASSERT_TRUE(agentView.sendToChannel(9, Bytes{5}));  // outside the table: dropped
  // Every open channel is told the names changed; the body after the names is then routed to
  // channel 4 on its own.
  ASSERT_TRUE(agentView.sendNames("AgentBox", "bob", Bytes{0xBD, 5, 0, 4, 7}));
  ASSERT_TRUE(agentView.sendLog({{3, 0x40, "agent note"}, {4, 0x10, "agent error"}}));
  ASSERT_TRUE(agentView.sendToChannel(1, Bytes{7}));

  EXPECT_EQ(next(view).body, (Bytes{1, 2, 3}));
  EXPECT_EQ(next(view).length, shared::notification::kNamesChanged);
  // Each channel keeps the agent's sending order: chat sees its first body, then the names notice,
  // then the body sent last.
  EXPECT_EQ(next(chat).body, (Bytes{0xBD, 6, 0, 1, 9, 8}));
  EXPECT_EQ(next(chat).length, shared::notification::kNamesChanged);
  EXPECT_EQ(next(chat).body, (Bytes{0xBD, 5, 0, 1, 7}));
  EXPECT_EQ(next(info).length, shared::notification::kNamesChanged);
  EXPECT_EQ(next(info).body, (Bytes{0xBD, 5, 0, 4, 7}));  // the rest of the names body
  EXPECT_EQ(std::string(view.area().machineName), "AgentBox");
  EXPECT_EQ(std::string(view.area().userName), "bob");
  // The agent's log entries join the session log, read here through the channel 4 client.
  std::vector<std::string> log = info.drainLog();
  EXPECT_TRUE(contains(log, "agent note"));
  EXPECT_TRUE(contains(log, "agent error"));
  // Four routed bodies were counted in and taken; the three notifications
  // taken are not counted in but count out.
  EXPECT_EQ(view.area().pendingCount, -3);
}

TEST_F(RelayView, CompressedBodiesAreExpandedUpToTheLimit) {
  SessionClient& view = open(0);
  openView(view);
  refagent::AgentViewLink& agentView = agent_->view();

  Bytes example = {0x05, 'A', 'B', 'C', 'D', 'E', 'F', 0x82, 0x5A, 0xC1, 0x34, 0x12};
  ASSERT_TRUE(agentView.send(example, refagent::ViewSendMode::kTokens));
  // Twelve bytes sent in the token form must expand to the seventeen bytes expected here.
  EXPECT_EQ(next(view).body, (Bytes{'A', 'B', 'C', 'D', 'E', 'F', 0x5A, 0x5A, 0x5A, 0x5A, 0x5A,
                                    0x34, 0x12, 0x34, 0x12, 0x34, 0x12}));

  Bytes scene(30000);
  for (size_t i = 0; i < scene.size(); ++i)
    scene[i] = static_cast<uint8_t>((i / 700) * 3);
  ASSERT_TRUE(agentView.send(scene, refagent::ViewSendMode::kCompressed));
  EXPECT_EQ(next(view).body, scene);

  // 600 fills of 66 bytes: the token that would pass 32,768 bytes ends it.
  Bytes tooLong;
  for (int i = 0; i < 600; ++i)
    tooLong.insert(tooLong.end(), {0xBF, 0x11});
  ASSERT_TRUE(agentView.send(tooLong, refagent::ViewSendMode::kTokens));
  // 32768 / 66 is 496 whole fills, 32736 bytes; a 497th would reach 32802, so the body holds just
  // those 496 fills.
  EXPECT_EQ(next(view).body, Bytes(32768 / 66 * 66, 0x11));
}

TEST_F(RelayView, BurstOfFramesOfEverySizeArrivesWhole) {
  // Sent back to back, the frames lie together in the proxy's read-ahead and
  // straddle its end; plain ones are routed from there, compressed ones are
  // expanded on their own.
  struct Shape {
    size_t size;
    refagent::ViewSendMode mode;
  };
  const Shape shapes[] = {
      {1, refagent::ViewSendMode::kPlain},     {65531, refagent::ViewSendMode::kPlain},
      {7, refagent::ViewSendMode::kPlain},     {30000, refagent::ViewSendMode::kCompressed},
      {50001, refagent::ViewSendMode::kPlain}, {4096, refagent::ViewSendMode::kCompressed}};
  // Eight rounds of the six shapes: 48 frames, to be read in the order sent.
  constexpr int kRounds = 8;
  SessionClient& chat = open(1);
  openView(chat);
  auto payloadOf = [](int index, size_t size) {
    Bytes payload(size);
    for (size_t i = 0; i < size; ++i)
      payload[i] = static_cast<uint8_t>(index * 31 + (i / 97));
    return payload;
  };
  // The agent sends from its own thread while this one reads, so later frames keep arriving while
  // earlier ones are taken.
  std::thread sender([&] {
    int index = 0;
    for (int round = 0; round < kRounds; ++round) {
      for (const Shape& shape : shapes) {
        ASSERT_TRUE(agent_->view().sendToChannel(1, payloadOf(index++, shape.size), shape.mode));
      }
    }
  });
  int index = 0;
  for (int round = 0; round < kRounds; ++round) {
    for (const Shape& shape : shapes) {
      SessionClient::Received got = next(chat);
      Bytes expected = {0xBD, 0, 0, 1};
      Bytes payload = payloadOf(index, shape.size);
      expected.insert(expected.end(), payload.begin(), payload.end());
      // The routed head's length field holds at most 0xFFFF; the largest shape, 65531 bytes plus
      // the four-byte head, fills it exactly.
      const size_t routedLength = std::min<size_t>(expected.size(), 0xFFFF);
      expected[1] = static_cast<uint8_t>(routedLength);
      expected[2] = static_cast<uint8_t>(routedLength >> 8);
      ASSERT_EQ(got.body, expected) << "message " << index;
      ++index;
    }
  }
  sender.join();
}

TEST_F(RelayView, SendBeforeTheViewPortOpensFails) {
  SessionClient& client = open(1);
  // Until the view port is open, sending on a channel fails outright.
  EXPECT_EQ(client.send(toolFrame(1, "early")), shared::session_status::kFailed);
}

class RelayViewRefused : public RelayView {
 protected:
  void configureAgent(refagent::AgentOptions& options) const override {
    // Only the view port is refused; the channel itself still opens.
    options.refuseViewPort = true;
  }
};

TEST_F(RelayViewRefused, RefusedViewPortIsLoggedAndSendsFail) {
  SessionClient& client = open(1);
  EXPECT_EQ(client.openView(), shared::session_status::kFailed);
  // The refusal is logged with built-in text 5, and later sends keep failing.
  EXPECT_TRUE(contains(client.drainLog(), "TCP was present on only one port."));
  EXPECT_EQ(client.send(toolFrame(1, "lost")), shared::session_status::kFailed);
}

class RelayViewSessionKey : public RelayView {
 protected:
  void configureAgent(refagent::AgentOptions& options) const override {
    options.profile.securityType = shared::security_type::kSessionKey;
    options.profile.sessionKey = kKey;
  }
  // What negotiation and the core-service step leave in the area.
  static void useSessionKey(SessionClient& client) {
    shared::SessionArea& area = client.area();
    area.securityType = shared::security_type::kSessionKey;
    area.encryptionEnabled = 1;
    std::memcpy(area.sessionKey, kKey, sizeof kKey);
  }
  static constexpr char kKey[] = "4f1c-session-key";
};

TEST_F(RelayViewSessionKey, BodiesTravelEncryptedAndKeepAlivesKeepTheCiphersInStep) {
  SessionClient& view = open(0);
  // The area must hold the key before the view port opens; the agent was given the same key in
  // configureAgent.
  useSessionKey(view);
  openView(view);
  refagent::AgentViewLink& agentView = agent_->view();
  // The agent's keep-alives, encrypted too, keep the link from going dead.
  agentView.setKeepAliveInterval(200ms);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Bytes up = {0x21, static_cast<uint8_t>(round), 0x22};
    ASSERT_EQ(view.send(up), 0);
    ASSERT_TRUE(agentSees([&](const refagent::ViewCounters& v) {
      return v.messages == static_cast<uint32_t>(round + 1);
    }));
    refagent::ViewMessage seen = agentView.messages().back();
    EXPECT_EQ(seen.body, up);
    // Bodies from the tool reach the agent marked encrypted and decrypt to what was sent.
    EXPECT_EQ(seen.flags, shared::view_flags::kEncrypted);

    Bytes down = {9, static_cast<uint8_t>(round), 8, 7};
    ASSERT_TRUE(agentView.send(down));
    EXPECT_EQ(next(view).body, down);
    // Two keep-alives at the proxy's 400 ms interval take at least 800 ms; the second round's
    // bodies then show both sides' ciphers still agree.
    if (round == 0) {
      // The proxy's keep-alives go out encrypted but unmarked.
      ASSERT_TRUE(
          agentSees([](const refagent::ViewCounters& v) { return v.keepAlivesReceived >= 2; }));
    }
  }
  // No frame failed to decrypt at the agent.
  EXPECT_EQ(agentView.counters().unsealFailed, 0u);
}

TEST_F(RelayView, LinkLossReachesEveryChannelAndTheSessionReconnects) {
  struct Case {
    const char* name;
    std::function<void(refagent::AgentViewLink&)> fault;
    const char* logged;  // besides "Disconnected from the view port."
  };
  const Case cases[] = {
      {"reset", [](refagent::AgentViewLink& v) { v.resetConnection(); }, nullptr},
      {"garbage", [](refagent::AgentViewLink& v) { v.sendGarbage(); },
       "Received an invalid header."},
  };
  SessionClient& view = open(0);
  SessionClient& chat = open(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reopened in each case; openView needs a new connection, not the earlier one.
    openView(view);
    ASSERT_TRUE(agent_->view().send(Bytes{42}));
    EXPECT_EQ(next(view).body, Bytes{42});
    // Either fault must bring the loss notification to both open channels, not only the one that
    // opened the view port.
    c.fault(agent_->view());
    EXPECT_EQ(next(view).length, shared::notification::kConnectionLost);
    EXPECT_EQ(next(chat).length, shared::notification::kConnectionLost);
    std::vector<std::string> log = view.drainLog();
    EXPECT_TRUE(contains(log, "Disconnected from the view port."));
    if (c.logged != nullptr) {
      EXPECT_TRUE(contains(log, c.logged));
    }
  }
  // The request link and the session stay; the view port connects again.
  openView(view);
  // A send on channel 1 after reopening reaches the agent without a new session or query.
  EXPECT_EQ(chat.send(toolFrame(1, "back")), 0);
  EXPECT_TRUE(agentSees([](const refagent::ViewCounters& v) { return v.messages >= 1; }));
}

TEST_F(RelayView, KeepAliveAndDeadLinkByAgentVersion) {
  struct Case {
    uint16_t version;
    std::chrono::milliseconds agentKeepAlive;  // 0: the agent stays silent
    bool proxyKeepsAlive;
    bool linkDies;
  };
  // Version 0x0800 with a silent agent: the proxy sends keep-alives and declares the link dead;
  // with the agent's keep-alives every 200 ms it stays; 0x0700 gets neither keep-alives nor a
  // dead-link check.
  const Case cases[] = {
      {0x0800, 0ms, true, true},
      {0x0800, 200ms, true, false},
      {0x0700, 0ms, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    refagent::AgentProfile profile = agent_->profile();
    profile.version = c.version;
    agent_->setProfile(profile);
    agent_->view().setKeepAliveInterval(c.agentKeepAlive);
    SessionClient& view = open(0);
    openView(view);
    // Nothing counts before the first frame from the agent.
    ASSERT_TRUE(agent_->view().send(Bytes{1}));
    EXPECT_EQ(next(view).body, Bytes{1});
    // 2.5 × 1000 ms = 2500 ms: long enough for the dead time to pass, with the 400 ms keep-alive
    // interval elapsing several times.
    SessionClient::Received after = view.receive(5 * kDeadMs / 2);
    if (c.linkDies) {
      EXPECT_EQ(after.length, shared::notification::kConnectionLost);
    } else {
      EXPECT_EQ(after.status, -100) << after.length;  // nothing arrived
    }
    EXPECT_EQ(agent_->view().counters().keepAlivesReceived > 0, c.proxyKeepsAlive);
    // A fresh session per case, so the changed profile is met by new opens.
    freshSession();
  }
}

TEST_F(RelayView, ClosingAndReopeningTheRemoteView) {
  struct Case {
    uint16_t version;
    uint16_t osType;
    std::vector<uint8_t> controls;  // after the announcement
  };
  // Versions below 3 get no name announcement, so only the listed controls are compared for them.
  const Case cases[] = {
      {0x0800, 2, {6, 7}},  // pause, then resume
      {0x0700, 2, {3}},     // end; nothing to resume
      {0x0002, 128, {6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    refagent::AgentProfile profile = agent_->profile();
    profile.version = c.version;
    profile.osType = c.osType;
    agent_->setProfile(profile);
    SessionClient& chat = open(1);
    SessionClient& view = open(0);
    // The request link is brought up on channel 1 before the view port opens.
    query(chat);
    openView(view);
    ASSERT_EQ(view.send(Bytes{0x20}), 0);
    // Drops the last-opened client, the one on channel 0, before that channel is closed through
    // the global client and opened again.
    clients_.pop_back();
    ASSERT_EQ(global_.close(0, agentAddress()), 0);
    open(0);
    // Controls to wait for: the listed ones plus the 'N' announcement from version 3 on, so 0x0800
    // waits for 3 and 0x0002 for 2.
    size_t expected = c.controls.size() + (c.version < 3 ? 0 : 1);
    ASSERT_TRUE(agentSees(
        [&](const refagent::ViewCounters& v) { return v.controlOrder.size() >= expected; }));
    std::vector<uint8_t> order = agent_->view().counters().controlOrder;
    if (c.version >= 3) {
      ASSERT_FALSE(order.empty());
      EXPECT_EQ(order.front(), 'N');
      order.erase(order.begin());
    }
    EXPECT_EQ(order, c.controls);
    freshSession();
  }
}

TEST_F(RelayView, ToolThatStopsReadingHoldsTheAgentBackAndLosesNothing) {
  constexpr int kMessages = 400;
  constexpr size_t kBodySize = 60000;
  SessionClient& chat = open(1);
  openView(chat);
  // With recording off the agent does not keep 400 bodies of 60000 bytes.
  agent_->view().setRecording(false);
  std::atomic<int> sent{0};
  std::thread sender([&] {
    // 60000 - 4: with the four-byte routing head the routed body is exactly kBodySize.
    Bytes payload(kBodySize - 4, 0x33);
    for (int i = 0; i < kMessages; ++i) {
      // The message index, low byte first, lands at body[4] and body[5], just after the head.
      payload[0] = static_cast<uint8_t>(i);
      payload[1] = static_cast<uint8_t>(i >> 8);
      if (!agent_->view().sendToChannel(1, payload)) return;
      ++sent;
    }
  });
  // The proxy stops taking bodies once its node limit is reached: what it
  // holds and what the sockets buffer is far less than everything.
  int before = -1;
  // Samples the sent count every 500 ms and stops once two samples agree, the agent being held
  // back, or after 100 rounds.
  for (int i = 0; i < 100 && sent.load() != before; ++i) {
    before = sent.load();
    std::this_thread::sleep_for(500ms);
  }
  // The agent must be stalled short of all 400, and the proxy must hold no more than the node
  // limit queued.
  EXPECT_LT(sent.load(), kMessages);
  EXPECT_LE(chat.area().pendingCount, static_cast<int32_t>(kNodeLimit));

  // Reading frees nodes, the agent resumes, and every message arrives whole and in order with
  // pending never above the limit.
  for (int i = 0; i < kMessages; ++i) {
    SessionClient::Received got = next(chat);
    ASSERT_EQ(got.length, static_cast<int32_t>(kBodySize)) << i;
    ASSERT_EQ(got.body[4] | (got.body[5] << 8), i);
    EXPECT_LE(chat.area().pendingCount, static_cast<int32_t>(kNodeLimit));
  }
  sender.join();
  EXPECT_EQ(sent.load(), kMessages);
}

}  // namespace
}  // namespace zel::proxy::testing
