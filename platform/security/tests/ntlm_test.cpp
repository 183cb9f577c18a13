// NTLM handshakes between a real initiator and a real acceptor of the
// mechanism, sealing in both directions, and what must fail.
#include "platform/security/ntlm.h"

#include "platform/security/ntlm_token_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

namespace zel::security {
namespace {

using Bytes = std::vector<uint8_t>;

class Ntlm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string path = ::testing::TempDir() + "zel-ntlm-users";
    std::ofstream(path) << "LAB:alice:Wonder-1\nLAB:bob:Builder-2\n";
    setenv("NTLM_USER_FILE", path.c_str(), 1);
  }

  static std::shared_ptr<NtlmCredentials> user(const std::string& name,
                                               const std::string& password) {
    return NtlmCredentials::acquire(Role::kInitiator, name, "LAB", password);
  }

  // Runs the handshake to its end; false when either side fails.
  static bool handshake(NtlmContext& initiator, NtlmContext& acceptor) {
    Bytes fromAcceptor;
    for (int round = 0; round < 5; ++round) {
      StepResult sent = initiator.step(fromAcceptor);
      if (sent.status == StepStatus::kFailed) return false;
      if (sent.token.empty()) return initiator.complete() && acceptor.complete();
      StepResult answered = acceptor.step(sent.token);
      if (answered.status == StepStatus::kFailed) return false;
      if (initiator.complete() && acceptor.complete()) return true;
      fromAcceptor = answered.token;
    }
    return false;
  }

  std::shared_ptr<NtlmCredentials> accepting_ =
      NtlmCredentials::acquire(Role::kAcceptor, "", "", "");
};

TEST_F(Ntlm, HandshakeAndSealingBothWays) {
  auto initiator = NtlmContext::initiator(user("alice", "Wonder-1"), {true, true, "host@agent"});
  auto acceptor = NtlmContext::acceptor(accepting_);
  ASSERT_TRUE(initiator && acceptor);
  ASSERT_TRUE(handshake(*initiator, *acceptor));
  EXPECT_TRUE(initiator->canSeal());
  EXPECT_TRUE(acceptor->canSeal());
  EXPECT_EQ(acceptor->peerName(), "LAB\\alice");

  for (int i = 0; i < 3; ++i) {
    Bytes body(100 + i, static_cast<uint8_t>(i));
    std::optional<Bytes> sealed = initiator->seal(body);
    ASSERT_TRUE(sealed);
    ASSERT_EQ(sealed->size(), body.size() + kSignatureSize);
    EXPECT_NE(Bytes(sealed->begin(), sealed->begin() + body.size()), body);
    // The signature goes last; it starts with its version, 1.
    EXPECT_EQ(Bytes(sealed->begin() + body.size(), sealed->begin() + body.size() + 4),
              (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(acceptor->unseal(*sealed), body);

    std::optional<Bytes> back = acceptor->seal(body);
    ASSERT_TRUE(back);
    EXPECT_EQ(initiator->unseal(*back), body);
  }
}

TEST_F(Ntlm, ChangedReplayedOrShortMessagesDoNotUnseal) {
  auto initiator = NtlmContext::initiator(user("bob", "Builder-2"), {true, true, ""});
  auto acceptor = NtlmContext::acceptor(accepting_);
  ASSERT_TRUE(handshake(*initiator, *acceptor));
  Bytes body = {1, 2, 3, 4, 5};

  std::optional<Bytes> changed = initiator->seal(body);
  (*changed)[2] ^= 0x40;
  EXPECT_FALSE(acceptor->unseal(*changed));

  std::optional<Bytes> once = initiator->seal(body);
  EXPECT_EQ(acceptor->unseal(*once), body);
  EXPECT_FALSE(acceptor->unseal(*once));  // replayed
  EXPECT_FALSE(acceptor->unseal(Bytes(15, 0)));
  EXPECT_FALSE(acceptor->unseal(Bytes{}));
}

TEST_F(Ntlm, WrongPasswordOrUnknownUserFailsAtTheAcceptor) {
  struct Case {
    const char* name;
    const char* password;
  };
  const Case cases[] = {{"alice", "wrong"}, {"mallory", "Wonder-1"}};
  for (const Case& c : cases) {
    auto initiator = NtlmContext::initiator(user(c.name, c.password), {true, true, ""});
    auto acceptor = NtlmContext::acceptor(accepting_);
    ASSERT_TRUE(initiator) << c.name;
    EXPECT_FALSE(handshake(*initiator, *acceptor)) << c.name;
    EXPECT_FALSE(acceptor->complete()) << c.name;
  }
}

TEST_F(Ntlm, TheProcessAccountAndNoSealing) {
  auto own = NtlmCredentials::acquire(Role::kInitiator, "", "", "");
  ASSERT_TRUE(own);
  auto initiator = NtlmContext::initiator(own, {false, true, ""});
  auto acceptor = NtlmContext::acceptor(accepting_);
  ASSERT_TRUE(handshake(*initiator, *acceptor));
  EXPECT_FALSE(initiator->canSeal());
  EXPECT_FALSE(initiator->seal(Bytes{1}));
}

TEST_F(Ntlm, MalformedChallengesNeverReachTheMechanism) {
  auto initiator = NtlmContext::initiator(user("alice", "Wonder-1"), {true, true, ""});
  auto acceptor = NtlmContext::acceptor(accepting_);
  StepResult negotiate = initiator->step({});
  Bytes challenge = acceptor->step(negotiate.token).token;
  ASSERT_TRUE(wellFormedChallenge(challenge));
  auto put16 = [](Bytes b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
    return b;
  };
  const uint16_t infoLength = static_cast<uint16_t>(challenge[40] | (challenge[41] << 8));
  const size_t infoOffset = challenge[44] | (challenge[45] << 8);
  const uint16_t firstId =
      static_cast<uint16_t>(challenge[infoOffset] | (challenge[infoOffset + 1] << 8));
  const size_t secondPair =
      infoOffset + 4 + (challenge[infoOffset + 2] | (challenge[infoOffset + 3] << 8));
  struct Case {
    const char* name;
    Bytes message;
  };
  const Case cases[] = {
      {"empty", {}},
      {"short", Bytes(challenge.begin(), challenge.begin() + 47)},
      {"signature", put16(challenge, 0, 0x4D4E)},
      {"type", put16(challenge, 8, 3)},
      {"no target name", put16(challenge, 12, 0)},
      {"odd target name", put16(challenge, 12, 3)},
      {"target name past the end", put16(challenge, 16, 0xFFF0)},
      {"information past the end", put16(challenge, 40, 0x7FFF)},
      {"information without its end", put16(challenge, 40, infoLength - 4)},
      {"pair longer than the information", put16(challenge, infoOffset + 2, 0x7000)},
      {"a pair named twice", put16(challenge, secondPair, firstId)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(wellFormedChallenge(c.message)) << c.name;
    auto fresh = NtlmContext::initiator(user("alice", "Wonder-1"), {true, true, ""});
    fresh->step({});
    EXPECT_EQ(fresh->step(c.message).status, StepStatus::kFailed) << c.name;
  }
  EXPECT_EQ(initiator->step(challenge).status, StepStatus::kComplete);
}

}  // namespace
}  // namespace zel::security
