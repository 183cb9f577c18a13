// NT authentication (session request 8) through the real proxy against the
// reference agent's real NTLM acceptor, and the sealed view link after it.
#include <stdlib.h>

#include <cstring>
#include <fstream>

#include "proxy/tests/relay_fixture.h"
#include "shared/codes.h"
#include "shared/view_frame.h"

namespace zel::proxy::testing {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

std::string usersFile() {
  return ::testing::TempDir() + "zel-relay-nt-users";
}

class RelayNt : public RelayFixture {
 protected:
  static void SetUpTestSuite() {
    std::ofstream(usersFile()) << "LAB:alice:Wonder-1\n";
    setenv("NTLM_USER_FILE", usersFile().c_str(), 1);
  }

  std::vector<std::pair<std::string, std::string>> environment() const override {
    auto variables = shortTimings();
    variables.push_back({"NTLM_USER_FILE", usersFile()});
    variables.push_back({"LC_ALL", locale()});
    return variables;
  }
  virtual std::string locale() const { return "C"; }

  void SetUp() override {
    RelayFixture::SetUp();
    if (HasFatalFailure()) return;
    client_ = openBound(0);
    ASSERT_TRUE(client_);
    // What negotiation leaves in the area for security type 2.
    shared::SessionArea& area = client_->area();
    area.agentVersion = 0x0800;
    area.securityType = shared::security_type::kNtAuthentication;
    area.encryptionEnabled = 1;
  }
  void TearDown() override {
    client_.reset();
    if (relay_) global_.close(0, agentAddress());
  }

  int32_t authenticate(const char* user, const char* password) {
    GlobalResult result =
        client_->request(shared::session_request::kNtAuthentication, [&](shared::SessionArea& a) {
          a.data.credentials = shared::CredentialsRecord{};
          std::strcpy(a.data.credentials.userName, user);
          std::strcpy(a.data.credentials.domain, user[0] != '\0' ? "LAB" : "");
          std::strcpy(a.data.credentials.password, password);
        });
    return result.answered ? result.status : -100;
  }

  void openView() {
    ASSERT_EQ(client_->openView(), 0);
    ASSERT_TRUE(
        agent_->view().waitFor([](const refagent::ViewCounters& c) { return c.connected; }, 20s));
  }

  // The tool sends `body`; the agent gets it with `flags`.
  void upAndDown(const Bytes& body, uint8_t flags) {
    uint32_t before = agent_->view().counters().messages;
    ASSERT_EQ(client_->send(body), 0);
    ASSERT_TRUE(agent_->view().waitFor(
        [&](const refagent::ViewCounters& c) { return c.messages > before; }, 20s));
    refagent::ViewMessage seen = agent_->view().messages().back();
    EXPECT_EQ(seen.body, body);
    EXPECT_EQ(seen.flags, flags);
    ASSERT_TRUE(agent_->view().send(body));
    EXPECT_EQ(client_->receive(20000).body, body);
  }

  std::unique_ptr<SessionClient> client_;
};

TEST_F(RelayNt, SealedViewLinkBothWays) {
  ASSERT_EQ(authenticate("alice", "Wonder-1"), 0);
  EXPECT_EQ(agent_->ntlm().seen().completed, 3u);
  EXPECT_EQ(agent_->ntlm().seen().user, "LAB\\alice");
  EXPECT_EQ(agent_->ntlm().seen().lastContextNumber, 2);
  openView();
  for (uint8_t round = 0; round < 3; ++round)
    upAndDown(Bytes(100 + round, round), shared::view_flags::kEncrypted);
}

TEST_F(RelayNt, TheProxysOwnAccount) {
  ASSERT_EQ(authenticate("", ""), 0);
  EXPECT_EQ(agent_->ntlm().seen().user, "LAB\\alice");
}

TEST_F(RelayNt, RefusedCredentialsLeaveNothingToSealWith) {
  // The agent's verdict comes with its next negotiation answer; the exchange
  // itself ends with 0.
  EXPECT_EQ(authenticate("alice", "wrong"), 0);
  EXPECT_EQ(agent_->ntlm().seen().completed, 0u);
  openView();
  EXPECT_EQ(client_->send(Bytes{1, 2}), shared::session_status::kFailed);
}

TEST_F(RelayNt, ChunkWithoutReplyEndsTheExchangeAndTheProxyServesOn) {
  agent_->setReplyPlan(refagent::RequestKind::NtAuthentication,
                       {refagent::ReplyMode::Silent, 0ms, {}});
  EXPECT_EQ(authenticate("alice", "Wonder-1"), 8);
  agent_->setReplyPlan(refagent::RequestKind::NtAuthentication, {});
  EXPECT_EQ(authenticate("alice", "Wonder-1"), 0);
  openView();
  upAndDown(Bytes{7, 7, 7}, shared::view_flags::kEncrypted);
}

TEST_F(RelayNt, BodyThatDoesNotUnsealEndsTheViewLinkOnly) {
  ASSERT_EQ(authenticate("alice", "Wonder-1"), 0);
  openView();
  upAndDown(Bytes{1}, shared::view_flags::kEncrypted);
  ASSERT_TRUE(agent_->view().sendForged(Bytes(40, 0x55), shared::view_flags::kEncrypted));
  EXPECT_EQ(client_->receive(20000).length, shared::notification::kConnectionLost);
  std::vector<std::string> log = client_->drainLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "Disconnected from the view port."), log.end());
  // The session stays: authenticate again, reconnect the view port.
  ASSERT_EQ(authenticate("alice", "Wonder-1"), 0);
  openView();
  upAndDown(Bytes{2, 3}, shared::view_flags::kEncrypted);
}

class RelayNtLimited : public RelayNt {
 protected:
  std::vector<std::pair<std::string, std::string>> environment() const override {
    auto variables = RelayNt::environment();
    variables.push_back({"ZEL_RELAY_NT_LIMIT_MS", "1500"});
    return variables;
  }
};

TEST_F(RelayNtLimited, AnAgentPacingItsAnswerCannotHoldTheProxy) {
  // A byte of the answer token per reply, each a little late: hundreds of
  // fetches, far longer than anyone waits for the result.
  agent_->ntlm().setAnswerChunk(1);
  agent_->setReplyPlan(refagent::RequestKind::NtAuthentication,
                       {refagent::ReplyMode::Late, 20ms, {}});
  EXPECT_EQ(authenticate("alice", "Wonder-1"), 8);
  EXPECT_LT(agent_->ntlm().seen().fetches, 200u);
  // The proxy answers at once again, and a brisk agent authenticates.
  agent_->ntlm().setAnswerChunk(488);
  agent_->setReplyPlan(refagent::RequestKind::NtAuthentication, {});
  EXPECT_EQ(authenticate("alice", "Wonder-1"), 0);
  openView();
  upAndDown(Bytes{5, 6}, shared::view_flags::kEncrypted);
}

class RelayNtFrench : public RelayNt {
 protected:
  std::string locale() const override { return "fr_FR.UTF-8"; }
};

TEST_F(RelayNtFrench, ContextsWithoutSealingAndPlainBodies) {
  ASSERT_EQ(authenticate("alice", "Wonder-1"), 0);
  EXPECT_EQ(agent_->ntlm().seen().completed, 3u);
  EXPECT_EQ(agent_->ntlm().seen().lastContextNumber, 0x8002);
  openView();
  upAndDown(Bytes{4, 5, 6}, 0);
}

}  // namespace
}  // namespace zel::proxy::testing
