// An agent that wants the core server's session key refuses the console;
// zellink asks the core service through the real client library over HTTPS
// (NTLM with the caller's account, or with the account the operator gives
// when the service refuses that one), and the session is established with
// the issued key (security type 6, RC4 on the view link) through the real
// proxy.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "coreclient/gate_settings.h"
#include "coreclient/tests/test_core_service.h"
#include "platform/registry/registry.h"
#include "refagent/reference_agent.h"
#include "tests/connect_test_support.h"
#include "transport/zellink.h"

namespace {

using namespace std::chrono_literals;
using zel::coreclient::testing::CoreServiceOptions;
using zel::coreclient::testing::TestCoreService;
using zel::registry::Hive;
using zel::testing::AgentHost;

constexpr const char* kKey = "key-from-the-core";

// What the operator is asked and answers.
struct Operator {
  int asked = 0;
  ZelCredentials answer{};
  static int32_t provide(void* context, const char*, int32_t, ZelCredentials* credentials) {
    auto* self = static_cast<Operator*>(context);
    if (self->asked++ > 0 || self->answer.userName[0] == 0) return 0;
    *credentials = self->answer;
    return 1;
  }
};

class CoreServiceLive : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { zel::testing::installNtlmUsers(); }
  static void TearDownTestSuite() { zel::testing::removeNtlmUsers(); }
  void TearDown() override { SetCredentialsProvider(nullptr, nullptr); }

  // The core service, named by "CoreServer" and trusted through "CA File".
  std::unique_ptr<TestCoreService> coreService(CoreServiceOptions options) {
    options.secret = kKey;
    auto core = std::make_unique<TestCoreService>(options);
    std::string error;
    EXPECT_TRUE(core->start(&error)) << error;
    EXPECT_EQ(zel::registry::writeText(Hive::kLocalMachine, "SOFTWARE\\Korvane\\Quillary",
                                       "CoreServer", core->serverName()),
              zel::registry::Status::kOk);
    EXPECT_EQ(zel::registry::writeText(Hive::kLocalMachine, zel::coreclient::kSettingsKey,
                                       "CA File", core->caFile()),
              zel::registry::Status::kOk);
    return core;
  }

  // An agent that wants the issued key and whose user refuses the console
  // until the core service has authorised it.
  static zel::refagent::AgentProfile keyAgent() {
    zel::refagent::AgentProfile profile = zel::testing::askingAgent();
    profile.securityType = 6;
    profile.sessionKey = kKey;
    return profile;
  }

  // Connects a chat channel through the core service and checks that the
  // view link carries the console's message under the issued key.
  static void connectsWithTheIssuedKey(AgentHost& host) {
    ClientHandle chat = zel::testing::openChannel(host.text(), ZEL_CHANNEL_CHAT);
    ASSERT_EQ(ConnectToClient(chat, nullptr, 1), 0);
    EXPECT_EQ(GetClientSecurityType(chat), 6);
    EXPECT_EQ(IsEncryptionEnabled(chat), 1);
    ASSERT_EQ(SetClientDiagnostic(chat, 3, 0), 1);
    auto& view = host.agent().view();
    ASSERT_TRUE(view.waitFor([](const auto& c) { return c.messages >= 1; }, 30s));
    bool found = false;
    for (const auto& message : view.messages()) {
      found = found || message.body == std::vector<uint8_t>{11, 8, 0, 4, 3, 0, 0, 0};
    }
    EXPECT_TRUE(found) << "the agent deciphers the console's message with the issued key";
    CloseClientHandle(chat);
  }
};

TEST_F(CoreServiceLive, TheCallersAccountIsAuthorisedAndTheKeyOpensTheSession) {
  auto core = coreService({});
  AgentHost host(keyAgent());
  zel::refagent::PermissionScenario scenario;
  scenario.answers = {2, 33};
  host.services().setPermissionScenario(scenario);
  connectsWithTheIssuedKey(host);
  const auto calls = core->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].user, "LAB\\alice") << "the calling user's own account";
  EXPECT_EQ(calls[0].target, host.formatted());
}

TEST_F(CoreServiceLive, RefusedCredentialsAreAskedForAndTheGivenAccountIsUsed) {
  CoreServiceOptions options;
  options.onlyUser = "LAB\\operator";
  auto core = coreService(options);
  AgentHost host(keyAgent());
  zel::refagent::PermissionScenario scenario;
  scenario.answers = {2, 33};
  host.services().setPermissionScenario(scenario);
  Operator person;
  std::strcpy(person.answer.userName, "operator");
  std::strcpy(person.answer.domain, "LAB");
  std::strcpy(person.answer.password, "Secret-2");
  SetCredentialsProvider(&Operator::provide, &person);
  connectsWithTheIssuedKey(host);
  EXPECT_EQ(person.asked, 1) << "the service refused the caller's own account once";
  const auto calls = core->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].user, "LAB\\operator");
}

}  // namespace
