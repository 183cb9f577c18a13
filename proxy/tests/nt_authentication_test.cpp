// The NT authentication exchange against the reference agent's real NTLM
// acceptor, called in-process, and against replies that do not hold together.
#include "proxy/nt_authentication.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <fstream>

#include "proxy/nt_messages.h"
#include "proxy/sealing_policy.h"
#include "refagent/agent_ntlm.h"
#include "refagent/agent_wire.h"

namespace zel::proxy {
namespace {

using Bytes = std::vector<uint8_t>;

class NtAuthentication : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string path = ::testing::TempDir() + "zel-nt-users";
    std::ofstream(path) << "LAB:alice:Wonder-1\n";
    setenv("NTLM_USER_FILE", path.c_str(), 1);
  }

  static NtAuthenticationRequest as(const std::string& user, const std::string& password,
                                    bool sealing) {
    NtAuthenticationRequest request;
    request.credentials =
        security::NtlmCredentials::acquire(security::Role::kInitiator, user, "LAB", password);
    request.sealing = sealing;
    request.target = "host@127.0.0.2";
    return request;
  }

  // The agent answers every request; each request is kept.
  AgentExchange toAgent() {
    return [this](std::span<const uint8_t> request) -> std::optional<Bytes> {
      requests_.emplace_back(request.begin(), request.end());
      return agent_.answer(requests_.back());
    };
  }

  refagent::AgentNtlm agent_;
  std::vector<Bytes> requests_;
  uint16_t sequence_ = 0x1111;
  NtContexts contexts_;
};

TEST_F(NtAuthentication, ThreeContextsAndSealingBothWays) {
  agent_.setAnswerChunk(40);  // the challenge comes in several pieces
  ASSERT_EQ(runNtAuthentication(as("alice", "Wonder-1", true), sequence_, toAgent(), contexts_),
            nt_result::kOk);
  for (const auto& context : contexts_) {
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->canSeal());
  }
  refagent::NtlmSeen seen = agent_.seen();
  EXPECT_EQ(seen.completed, 3u);
  EXPECT_EQ(seen.user, "LAB\\alice");
  EXPECT_EQ(seen.lastContextNumber, 2);
  EXPECT_GT(seen.fetches, 6u);
  // Every chunk request fits in 500 bytes and carries the sequence value of
  // the reply before (the agent counts up from 0x3C00).
  uint16_t expected = 0x1111;
  uint16_t agentSequence = 0x3C00;
  for (const Bytes& request : requests_) {
    EXPECT_LE(request.size(), 500u);
    if (request[1] == 5) {
      EXPECT_EQ(refagent::get16(request, 2), expected);
      expected = ++agentSequence;
    }
  }
  EXPECT_EQ(sequence_, expected);

  // Context 1 seals for the agent, context 2 opens what the agent seals.
  Bytes body = {1, 2, 3, 4};
  std::optional<Bytes> up = contexts_[1]->seal(body);
  ASSERT_TRUE(up);
  EXPECT_EQ(agent_.unseal(*up), body);
  std::optional<Bytes> down = agent_.seal(body);
  ASSERT_TRUE(down);
  EXPECT_EQ(contexts_[2]->unseal(*down), body);
}

TEST_F(NtAuthentication, WithoutSealingContextNumbersCarryTheMark) {
  ASSERT_EQ(runNtAuthentication(as("alice", "Wonder-1", false), sequence_, toAgent(), contexts_),
            nt_result::kOk);
  EXPECT_EQ(agent_.seen().lastContextNumber, 2 | kNtNoSealingMark);
  EXPECT_FALSE(agent_.sealing());
  ASSERT_TRUE(contexts_[1]);
  EXPECT_FALSE(contexts_[1]->canSeal());
}

TEST_F(NtAuthentication, AgentRefusalEndsWithZeroAndNoContext) {
  EXPECT_EQ(runNtAuthentication(as("alice", "wrong", true), sequence_, toAgent(), contexts_),
            nt_result::kOk);
  for (const auto& context : contexts_)
    EXPECT_FALSE(context);
  EXPECT_EQ(agent_.seen().completed, 0u);
}

TEST_F(NtAuthentication, NoCredentials) {
  NtAuthenticationRequest request;
  EXPECT_EQ(runNtAuthentication(request, sequence_, toAgent(), contexts_),
            nt_result::kNoCredentials);
  EXPECT_TRUE(requests_.empty());
}

TEST_F(NtAuthentication, RepliesThatDoNotHoldTogetherEndWithEight) {
  struct Case {
    const char* name;
    // Replaces the agent's answer to the request (nothing: no reply).
    std::function<std::optional<Bytes>(const Bytes& request, Bytes answer)> change;
  };
  auto onFetch = [](auto edit) {
    return [edit](const Bytes& request, Bytes answer) -> std::optional<Bytes> {
      if (request[1] == 6) return edit(std::move(answer));
      return answer;
    };
  };
  const Case cases[] = {
      {"no reply", [](const Bytes&, Bytes) -> std::optional<Bytes> { return std::nullopt; }},
      {"short chunk reply",
       [](const Bytes& request, Bytes answer) -> std::optional<Bytes> {
         if (request[1] == 5) answer.resize(4);
         return answer;
       }},
      {"fetch at another offset", onFetch([](Bytes a) -> std::optional<Bytes> {
         refagent::put16(a, 4, 7);
         return a;
       })},
      {"fetch chunk past the reply", onFetch([](Bytes a) -> std::optional<Bytes> {
         refagent::put16(a, 8, 600);
         return a;
       })},
      {"empty chunks never reach the total", onFetch([](Bytes a) -> std::optional<Bytes> {
         refagent::put16(a, 8, 0);
         a.resize(10);
         return a;
       })},
  };
  for (const Case& c : cases) {
    refagent::AgentNtlm agent;
    int calls = 0;
    AgentExchange exchange = [&](std::span<const uint8_t> request) {
      ++calls;
      Bytes bytes(request.begin(), request.end());
      return c.change(bytes, agent.answer(bytes));
    };
    EXPECT_EQ(runNtAuthentication(as("alice", "Wonder-1", true), sequence_, exchange, contexts_),
              nt_result::kFailed)
        << c.name;
    EXPECT_LT(calls, 20) << c.name;
  }
}

TEST(SealingPolicy, LocaleRule) {
  struct Case {
    const char* locale;
    bool allowed;
  };
  const Case cases[] = {
      {"", true},
      {"C", true},
      {"C.UTF-8", true},
      {"en_US.UTF-8", true},
      {"de_DE.UTF-8", true},
      {"fr_FR.UTF-8", false},
      {"fr_FR", false},
      {"fr_CA.UTF-8", true},
      {"fr_BE", true},
      {"br_FR", false},
      {"xx_QQ", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sealingAllowed(localeFacts(c.locale)), c.allowed) << c.locale;
}

}  // namespace
}  // namespace zel::proxy
