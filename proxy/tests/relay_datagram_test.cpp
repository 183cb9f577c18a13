// The UDP fallback of the request link through the real proxy: an agent that
// answers only datagrams, foreign datagrams, late and missing replies.
#include <cstring>
#include <optional>
#include <thread>

#include "proxy/datagram_reply.h"
#include "proxy/tests/relay_fixture.h"
#include "refagent/agent_wire.h"
#include "shared/agent_requests.h"
#include "shared/codes.h"

namespace zel::proxy::testing {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

class RelayDatagram : public RelayFixture {
 protected:
  void configureAgent(refagent::AgentOptions& options) const override {
    options.tcp = false;
    options.udp = true;
    options.profile.version = 0x0731;
  }
  void SetUp() override {
    RelayFixture::SetUp();
    if (HasFatalFailure()) return;
    client_ = openBound(1);
    ASSERT_TRUE(client_);
  }
  void TearDown() override {
    client_.reset();
    if (relay_) global_.close(1, agentAddress());
  }

  // A query; the reply's agent version, or nothing when the exchange failed.
  std::optional<uint16_t> queryVersion() {
    TransactionResult result = client_->transaction(shared::encodeAgentQuery(), 20000);
    if (!result.answered || !result.valid) return std::nullopt;
    return refagent::get16(result.reply, 8);
  }

  std::unique_ptr<SessionClient> client_;
};

TEST_F(RelayDatagram, NoTcpAgentMeansUdpAndTheQueryTravelsAsADatagram) {
  EXPECT_EQ(client_->area().protocolType, shared::protocol_type::kUdp);
  EXPECT_EQ(queryVersion(), 0x0731);
  EXPECT_EQ(agent_->datagrams().requests(), 1u);
  std::string address = shared::formatClientAddress(agentAddress());
  std::vector<std::string> log = client_->drainLog();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "Trying to connect to " + address + " using TCP");
  // Why TCP failed comes before the fallback.
  EXPECT_EQ(log[1], address + " refused the TCP connection on port " +
                        std::to_string(agentAddress().port()) + ".");
  EXPECT_EQ(log[2],
            "No TCP agent found.  Trying to contact the agent on " + address + " using UDP.");
  // No view connection of its own.
  EXPECT_EQ(client_->openView(), shared::session_status::kFailed);
}

TEST_F(RelayDatagram, ForeignDatagramsResendTheRequestFourEndIt) {
  agent_->datagrams().sendForeign(3);
  EXPECT_EQ(queryVersion(), 0x0731);
  EXPECT_EQ(agent_->datagrams().requests(), 4u);  // sent again after each foreign one

  agent_->datagrams().sendForeign(4);
  EXPECT_EQ(queryVersion(), std::nullopt);
  agent_->datagrams().sendForeign(0);
  EXPECT_EQ(queryVersion(), 0x0731);
}

TEST_F(RelayDatagram, LateRepliesAreDroppedAndSilenceIsLogged) {
  agent_->setReplyPlan(
      refagent::RequestKind::Query,
      {refagent::ReplyMode::Late, std::chrono::milliseconds(2 * kReplyTimeoutMs), {}});
  EXPECT_EQ(queryVersion(), std::nullopt);
  std::vector<std::string> log = client_->drainLog();
  EXPECT_EQ(log.back(), "TNMP receive failed: 110.");
  agent_->setReplyPlan(refagent::RequestKind::Query, {});
  std::this_thread::sleep_for(std::chrono::milliseconds(kReplyTimeoutMs));  // the late one lands
  // The end-session exchange gets its own answer, not the late query reply.
  TransactionResult ended = client_->transaction(shared::encodeEndSession(), 20000);
  ASSERT_TRUE(ended.valid);
  EXPECT_EQ(ended.reply[0], 0x80);
  EXPECT_EQ(ended.reply[1], 0x03);
}

TEST(DatagramReply, Matching) {
  struct Case {
    Bytes request;
    Bytes reply;
    bool answers;
  };
  const Case cases[] = {
      {{0x00, 0x00, 4, 0}, {0x80, 0x00}, true},
      {{0x00, 0x00, 4, 0}, {0x00, 0x00}, true},  // bit 7 is not compared
      {{0x00, 0x00}, {0x80, 0x01}, false},
      {{0x06, 0x00}, {0x86, 0x00, 0, 0}, true},
      {{0x06, 0x00}, {0x87, 0x00}, false},
      {{0x06, 0x00}, {0x86}, false},
      {{0x06}, {0x86}, true},
      {{0x06, 0x00}, {}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(answersRequest(c.request, c.reply), c.answers);
}

}  // namespace
}  // namespace zel::proxy::testing
