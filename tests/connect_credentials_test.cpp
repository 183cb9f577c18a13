// Credentials in a process without a user interface: the caller's provider
// answers for the "Credentials Required" dialog, both when an agent wants NT
// authentication with another account and when the core service asks; and
// the core-service path with its reconnects, against a stand-in for the
// core service client library.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "refagent/reference_agent.h"
#include "tests/connect_test_support.h"
#include "transport/zellink.h"

namespace {

using namespace std::chrono_literals;
using zel::refagent::AgentProfile;
using zel::refagent::PermissionScenario;
using zel::testing::AgentHost;
using zel::testing::askingAgent;
using zel::testing::countOf;
using zel::testing::drainLog;
using zel::testing::flagsOf;
using zel::testing::ntAgent;
using zel::testing::openChannel;
using zel::testing::operatorAccountOnly;

constexpr const char* kTrying = "Trying to initialize certificate-based security...";
constexpr const char* kNoSecureSession = "Unable to establish a secure session with the client.";
constexpr const char* kNoAgent = "Unable to locate the agent.";

// What the provider was asked and what it answers.
struct Provider {
  int calls = 0;
  std::vector<std::string> addresses;
  std::vector<int32_t> explained;
  std::vector<ZelCredentials> answers;  // one per call; Cancel when they run out

  static int32_t provide(void* context, const char* address, int32_t explain,
                         ZelCredentials* credentials) {
    auto* self = static_cast<Provider*>(context);
    const size_t call = static_cast<size_t>(self->calls++);
    self->addresses.emplace_back(address);
    self->explained.push_back(explain);
    if (call >= self->answers.size()) return 0;
    *credentials = self->answers[call];
    return 1;
  }
};

ZelCredentials account(const char* user, const char* domain, const char* password) {
  ZelCredentials c{};
  std::strncpy(c.userName, user, sizeof(c.userName) - 1);
  std::strncpy(c.domain, domain, sizeof(c.domain) - 1);
  std::strncpy(c.password, password, sizeof(c.password) - 1);
  return c;
}

class Credentials : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { zel::testing::installNtlmUsers(); }
  static void TearDownTestSuite() { zel::testing::removeNtlmUsers(); }

  void SetUp() override {
    directory_ = std::filesystem::path(FAKE_CORE_DIRECTORY);
    log_ = std::filesystem::temp_directory_path() /
           ("zel-core-calls-" + std::to_string(getpid()) + ".txt");
    std::filesystem::remove(log_);
    setenv("ZEL_LINK_COMPANION_DIR", directory_.c_str(), 1);
    setenv("ZEL_FAKE_CORE_LOG", log_.c_str(), 1);
    zel::registry::writeText(zel::registry::Hive::kLocalMachine, "SOFTWARE\\Korvane\\Quillary",
                             "CoreServer", "core.lab:8443");
  }
  void TearDown() override {
    SetCredentialsProvider(nullptr, nullptr);
    unsetenv("ZEL_FAKE_CORE_SCRIPT");
    std::filesystem::remove(log_);
  }

  std::vector<std::string> coreCalls() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  std::filesystem::path directory_;
  std::filesystem::path log_;
};

// First in this file: once loaded, the core service library stays loaded.
TEST_F(Credentials, AMissingCoreServiceLibraryIsARefusal) {
  AgentHost host(askingAgent());
  PermissionScenario scenario;
  scenario.answers = {2};
  host.services().setPermissionScenario(scenario);
  setenv("ZEL_LINK_COMPANION_DIR", std::filesystem::temp_directory_path().c_str(), 1);
  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_CHAT);
  drainLog(handle);
  EXPECT_EQ(ConnectToClient(handle, nullptr, 1), -1);
  const auto lines = drainLog(handle);
  EXPECT_EQ(flagsOf(lines, kTrying), 0x40u);
  EXPECT_EQ(flagsOf(lines, kNoSecureSession), 0x10u);
  EXPECT_FALSE(flagsOf(lines, kNoAgent)) << "the agent was found";
  EXPECT_EQ(host.services().counters().permissionPrompts, 1u) << "no reconnect";
  CloseClientHandle(handle);
}

TEST_F(Credentials, CancelledCredentialsForNtAuthenticationGive65527) {
  for (bool withProvider : {true, false}) {
    AgentHost host(ntAgent());
    host.services().setNegotiationScenario(operatorAccountOnly());
    Provider provider;  // answers Cancel; without one the same happens
    SetCredentialsProvider(withProvider ? &Provider::provide : nullptr, &provider);
    ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
    EXPECT_EQ(ConnectToClient(handle, nullptr, 0), 65527);
    CloseClientHandle(handle);
    if (!withProvider) continue;
    ASSERT_EQ(provider.calls, 1);
    EXPECT_EQ(provider.addresses[0], host.formatted());
    EXPECT_EQ(provider.explained[0], 1) << "the explanation is shown for the agent's request";
  }
}

// The proxy's own account (alice) is not the one the agent wants: the
// operator gives the other, and the view link is sealed with it.
TEST_F(Credentials, TheAgentsAccountIsAskedForAndSealsTheViewLink) {
  for (uint8_t type : {2, 3}) {
    AgentHost host(ntAgent(type));
    host.services().setNegotiationScenario(operatorAccountOnly());
    Provider provider;
    provider.answers = {account("operator", "LAB", "Secret-2")};
    SetCredentialsProvider(&Provider::provide, &provider);
    ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
    ASSERT_EQ(ConnectToClient(handle, nullptr, 0), 0) << int{type};
    // A login that succeeded leaves no error behind it.
    for (const auto& line : drainLog(handle)) {
      EXPECT_NE(line.flags & 0xFF, 0x10u) << int{type} << ": " << line.text;
    }
    EXPECT_EQ(provider.calls, 1);
    EXPECT_EQ(host.agent().ntlm().seen().user, "LAB\\operator");
    EXPECT_EQ(GetClientSecurityType(handle), type);
    EXPECT_EQ(IsEncryptionEnabled(handle), type == 2 ? 1 : 0);

    ASSERT_EQ(SetClientDiagnostic(handle, 3, 0xFF), 1);
    auto& view = host.agent().view();
    ASSERT_TRUE(view.waitFor([](const auto& c) { return c.messages >= 1; }, 30s));
    const auto message = view.messages().back();
    EXPECT_EQ(message.body, (std::vector<uint8_t>{11, 8, 0, 4, 3, 0xFF, 0, 0}));
    EXPECT_EQ(message.flags & 0x04, type == 2 ? 0x04 : 0) << "sealed only for type 2";
    CloseClientHandle(handle);
  }
}

TEST_F(Credentials, AWrongPasswordAsksAgain) {
  AgentHost host(ntAgent());
  host.services().setNegotiationScenario(operatorAccountOnly());
  Provider provider;
  provider.answers = {account("operator", "LAB", "wrong")};  // then Cancel
  SetCredentialsProvider(&Provider::provide, &provider);
  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
  EXPECT_EQ(ConnectToClient(handle, nullptr, 0), 65527);
  EXPECT_EQ(provider.calls, 2);
  CloseClientHandle(handle);
}

TEST_F(Credentials, TheCoreServiceAuthorisesAndTheChannelReconnects) {
  AgentHost host(askingAgent());
  PermissionScenario scenario;
  scenario.answers = {2, 2, 33};  // the first reconnect fails as well
  host.services().setPermissionScenario(scenario);
  setenv("ZEL_FAKE_CORE_SCRIPT", "-10;0:issued-key", 1);
  Provider provider;
  provider.answers = {account("operator", "LAB", "secret")};
  SetCredentialsProvider(&Provider::provide, &provider);

  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_CHAT);
  drainLog(handle);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(ConnectToClient(handle, nullptr, 1), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 3000ms) << "2,500 ms, then 500 ms apart";

  ASSERT_EQ(provider.calls, 1);
  EXPECT_EQ(provider.explained[0], 0) << "asked for the core service: no explanation";
  const std::vector<std::string> calls = coreCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "core.lab:8443|" + host.formatted() + "|||");
  EXPECT_EQ(calls[1], "core.lab:8443|" + host.formatted() + "|operator|secret|LAB");
  EXPECT_EQ(host.services().counters().permissionPrompts, 3u);
  EXPECT_GE(host.agent().counters().connections, 3u) << "the session was opened afresh";

  // The log is the new session's: what came before went with the old one.
  EXPECT_EQ(countOf(drainLog(handle), kNoAgent), 0);
  // The channel works on the new session.
  char name[81];
  EXPECT_EQ(GetClientDescriptiveName(handle, name, sizeof(name)), 1);
  CloseClientHandle(handle);
}

TEST_F(Credentials, TheCoreServicePathGivesUpAfterFourReconnects) {
  AgentHost host(askingAgent());
  PermissionScenario scenario;
  scenario.answers = {2};
  host.services().setPermissionScenario(scenario);
  setenv("ZEL_FAKE_CORE_SCRIPT", "0:issued-key", 1);
  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_CHAT);
  drainLog(handle);
  EXPECT_EQ(ConnectToClient(handle, nullptr, 1), -1);
  EXPECT_EQ(host.services().counters().permissionPrompts, 5u) << "the connect and 4 reconnects";
  const auto lines = drainLog(handle);
  EXPECT_EQ(countOf(lines, kNoAgent), 0) << "the agent was found";
  EXPECT_EQ(countOf(lines, "You do not have rights to access the client machine."), 0)
      << "reconnects are quiet";
  CloseClientHandle(handle);
}

TEST_F(Credentials, ARefusalOfTheCoreServiceIsLogged) {
  struct Case {
    const char* script;
    int providerCalls;
    bool logsRefusal;
  };
  const Case cases[] = {
      {"-7", 0, true},    // the core server refuses
      {"-10", 1, false},  // credentials wanted, the operator cancels
  };
  for (const Case& c : cases) {
    AgentHost host(askingAgent());
    PermissionScenario scenario;
    scenario.answers = {2};
    host.services().setPermissionScenario(scenario);
    setenv("ZEL_FAKE_CORE_SCRIPT", c.script, 1);
    Provider provider;
    SetCredentialsProvider(&Provider::provide, &provider);
    ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_CHAT);
    drainLog(handle);
    EXPECT_EQ(ConnectToClient(handle, nullptr, 1), -1) << c.script;
    EXPECT_EQ(provider.calls, c.providerCalls) << c.script;
    const auto lines = drainLog(handle);
    EXPECT_EQ(flagsOf(lines, kTrying), 0x40u) << c.script;
    EXPECT_EQ(flagsOf(lines, kNoSecureSession).has_value(), c.logsRefusal) << c.script;
    EXPECT_EQ(host.services().counters().permissionPrompts, 1u) << "no reconnect";
    CloseClientHandle(handle);
  }
}

TEST_F(Credentials, TheIssuedKeyEncryptsTheViewLink) {
  AgentProfile profile = askingAgent();
  profile.securityType = 6;
  profile.sessionKey = "issued-key";
  AgentHost host(profile);
  PermissionScenario scenario;
  scenario.answers = {2, 33};
  host.services().setPermissionScenario(scenario);
  setenv("ZEL_FAKE_CORE_SCRIPT", "0:issued-key", 1);
  ClientHandle chat = openChannel(host.text(), ZEL_CHANNEL_CHAT);
  ASSERT_EQ(ConnectToClient(chat, nullptr, 1), 0);
  zel::testing::expectIssuedKeyOnTheViewLink(host, chat);
  CloseClientHandle(chat);
}

TEST_F(Credentials, CoreServiceOnlyWhenTheCallerAllowsIt) {
  AgentHost host(askingAgent());
  PermissionScenario scenario;
  scenario.answers = {2};
  host.services().setPermissionScenario(scenario);
  setenv("ZEL_FAKE_CORE_SCRIPT", "0:key", 1);
  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_CHAT);
  EXPECT_EQ(ConnectToClient(handle, nullptr, 0), -1);
  EXPECT_TRUE(coreCalls().empty());
  CloseClientHandle(handle);
}

}  // namespace
