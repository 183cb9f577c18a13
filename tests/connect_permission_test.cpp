// The agent's user asked for permission, in a process without a user
// interface: grants and their lifetime, every answer the user can give, the
// console's own time-out, cancelling, and the registry values that govern
// the wait.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "platform/registry/registry.h"
#include "refagent/reference_agent.h"
#include "tests/connect_test_support.h"
#include "transport/zellink.h"

namespace {

using namespace std::chrono_literals;
using zel::refagent::AgentProfile;
using zel::refagent::PermissionScenario;
using zel::registry::Hive;
using zel::testing::AgentHost;
using zel::testing::askingAgent;
using zel::testing::drainLog;
using zel::testing::flagsOf;
using zel::testing::openChannel;

constexpr char kTimeOutKey[] = "SOFTWARE\\Omrex\\Korvane\\Remote Control\\TimeOut";
constexpr char kRemoteExecuteKey[] = "SOFTWARE\\Omrex\\Korvane\\Remote Control\\RemoteExecute";

class Permission : public ::testing::Test {
 protected:
  void SetUp() override {
    zel::registry::deleteValue(Hive::kLocalMachine, kTimeOutKey, "Get Permission");
    zel::registry::deleteValue(Hive::kLocalMachine, kRemoteExecuteKey, "Status Retries");
    unsetenv("ZEL_TICK_OFFSET");
  }
  void TearDown() override { unsetenv("ZEL_TICK_OFFSET"); }

  // Connects a fresh handle of `channel` and closes it; the connect result.
  int32_t connectOnce(AgentHost& host, int32_t channel) {
    ClientHandle handle = openChannel(host.text(), channel);
    const int32_t result = ConnectToClient(handle, nullptr, 0);
    CloseClientHandle(handle);
    return result;
  }
};

TEST_F(Permission, AGrantIsHonouredForTwentySeconds) {
  AgentHost host(askingAgent());
  // The session stays open throughout: the grants live in its area.
  ClientHandle info = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
  ASSERT_EQ(ConnectToClient(info, nullptr, 0), 0);
  EXPECT_EQ(host.services().counters().permissionPrompts, 0u) << "session information never asks";

  EXPECT_EQ(connectOnce(host, ZEL_CHANNEL_CHAT), 0);
  const auto first = host.services().counters();
  EXPECT_EQ(first.permissionPrompts, 1u);
  EXPECT_EQ(first.permissionProgram, "BRALLOW.EXE");
  EXPECT_NE(first.permissionArguments.find("\" \"chat with you\" 45"), std::string::npos)
      << first.permissionArguments;

  EXPECT_EQ(connectOnce(host, ZEL_CHANNEL_CHAT), 0);
  EXPECT_EQ(host.services().counters().permissionPrompts, 1u) << "a grant of moments ago";
  EXPECT_EQ(connectOnce(host, ZEL_CHANNEL_REBOOT), 0);
  EXPECT_EQ(host.services().counters().permissionPrompts, 2u) << "each channel has its own grant";

  setenv("ZEL_TICK_OFFSET", "20001", 1);
  EXPECT_EQ(connectOnce(host, ZEL_CHANNEL_CHAT), 0);
  EXPECT_EQ(host.services().counters().permissionPrompts, 3u) << "asked again after 20 s";
  CloseClientHandle(info);
}

TEST_F(Permission, GrantedForEveryChannelSuppressesLaterPrompts) {
  AgentHost host(askingAgent());
  PermissionScenario scenario;
  scenario.answers = {37};
  host.services().setPermissionScenario(scenario);
  ClientHandle info = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
  ASSERT_EQ(ConnectToClient(info, nullptr, 0), 0);
  EXPECT_EQ(connectOnce(host, ZEL_CHANNEL_FILE_TRANSFER), 0);
  setenv("ZEL_TICK_OFFSET", "3600000", 1);
  for (int32_t channel : {ZEL_CHANNEL_REMOTE_CONTROL, ZEL_CHANNEL_CHAT, ZEL_CHANNEL_REBOOT,
                          ZEL_CHANNEL_FILE_TRANSFER, ZEL_CHANNEL_REMOTE_EXECUTE}) {
    EXPECT_EQ(connectOnce(host, channel), 0) << channel;
  }
  EXPECT_EQ(host.services().counters().permissionPrompts, 1u);
  CloseClientHandle(info);
}

TEST_F(Permission, TheNoPromptFileTransferHandleNeverAsks) {
  AgentHost host(askingAgent());
  ClientHandle handle = openChannel(host.text(), 0x08000003);
  EXPECT_EQ(ConnectToClient(handle, nullptr, 0), 0);
  EXPECT_EQ(host.services().counters().permissionPrompts, 0u);
  CloseClientHandle(handle);
}

TEST_F(Permission, EveryAnswerOfTheUser) {
  constexpr const char* kNoRights = "You do not have rights to access the client machine.";
  struct Case {
    int32_t answer;
    int32_t expected;
    const char* logged;  // the line that tells why, or null
  };
  const Case cases[] = {
      {33, 0, nullptr},
      {37, 0, nullptr},
      {34, -12, "Remote user has denied permission."},
      {35, -13, "The user did not grant permission before the timeout period elapsed."},
      {36, -14, "Unable to ask the user for permission."},
      {2, -1, "Unable to ask the user for permission."},
      {99, -1, "Unable to ask the user for permission."},
  };
  for (const Case& c : cases) {
    AgentHost host(askingAgent());
    PermissionScenario scenario;
    scenario.answers = {c.answer};
    scenario.delay = 300ms;
    host.services().setPermissionScenario(scenario);
    ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_REMOTE_CONTROL);
    drainLog(handle);
    EXPECT_EQ(ConnectToClient(handle, nullptr, 0), c.expected) << c.answer;
    const auto lines = drainLog(handle);
    // The agent granted the right: a refusal by its user is no missing right.
    EXPECT_FALSE(flagsOf(lines, kNoRights).has_value()) << c.answer;
    EXPECT_FALSE(flagsOf(lines, "Unable to locate the agent.").has_value()) << c.answer;
    if (c.logged != nullptr) {
      EXPECT_EQ(flagsOf(lines, c.logged), 0x10u) << c.answer;
    }
    EXPECT_GE(host.services().counters().permissionPolls, 1u);
    EXPECT_EQ(host.services().counters().permissionCancels, 0u);
    CloseClientHandle(handle);
  }
}

TEST_F(Permission, GetPermissionIsAtMost45AndNeverWritten) {
  struct Case {
    std::optional<uint32_t> value;
    const char* seconds;
  };
  const Case cases[] = {{std::nullopt, " 45"}, {120, " 45"}, {7, " 7"}};
  for (const Case& c : cases) {
    if (c.value) {
      zel::registry::writeNumber(Hive::kLocalMachine, kTimeOutKey, "Get Permission", *c.value);
    } else {
      zel::registry::deleteValue(Hive::kLocalMachine, kTimeOutKey, "Get Permission");
    }
    AgentHost host(askingAgent());
    EXPECT_EQ(connectOnce(host, ZEL_CHANNEL_CHAT), 0);
    const std::string arguments = host.services().counters().permissionArguments;
    EXPECT_EQ(arguments.substr(arguments.rfind(' ')), c.seconds) << arguments;
    EXPECT_EQ(zel::registry::readNumber(Hive::kLocalMachine, kTimeOutKey, "Get Permission"),
              c.value);
  }
  EXPECT_EQ(zel::registry::readNumber(Hive::kLocalMachine, kRemoteExecuteKey, "Status Retries"), 5u)
      << "written when missing";
}

TEST_F(Permission, TheConsoleGivesUpTenSecondsAfterTheTimeOut) {
  zel::registry::writeNumber(Hive::kLocalMachine, kTimeOutKey, "Get Permission", 1);
  zel::registry::writeNumber(Hive::kLocalMachine, kRemoteExecuteKey, "Status Retries", 3);
  AgentHost host(askingAgent());
  PermissionScenario scenario;
  scenario.delay = 600s;  // the user never answers
  scenario.waitingStatus = 0;
  host.services().setPermissionScenario(scenario);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(connectOnce(host, ZEL_CHANNEL_CHAT), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  const auto counters = host.services().counters();
  EXPECT_GE(counters.permissionPolls, 3u);
  EXPECT_EQ(counters.permissionPolls % 3, 0u) << "every poll tries \"Status Retries\" times";
  EXPECT_EQ(counters.permissionCancels, 0u);
}

TEST_F(Permission, AnAgentThatDiesDuringThePromptEndsTheWait) {
  AgentHost host(askingAgent());
  PermissionScenario scenario;
  scenario.delay = 600s;  // the user never answers; the agent goes first
  host.services().setPermissionScenario(scenario);
  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_CHAT);
  drainLog(handle);
  auto connecting =
      std::async(std::launch::async, [handle] { return ConnectToClient(handle, nullptr, 0); });
  ASSERT_TRUE(host.agent().waitFor(
      [&](const auto&) { return host.services().counters().permissionPolls >= 1; }, 30s));
  host.agent().stop();
  // Without the fix the wait runs to the time-out (45 s and 10 s of grace),
  // past this guard, and then blames missing rights.
  ASSERT_EQ(connecting.wait_for(50s), std::future_status::ready);
  EXPECT_EQ(connecting.get(), -1);
  const auto lines = drainLog(handle);
  EXPECT_EQ(
      flagsOf(lines, "The agent stopped answering while its user was being asked for permission."),
      0x10u);
  EXPECT_FALSE(flagsOf(lines, "You do not have rights to access the client machine."));
  CloseClientHandle(handle);
}

TEST_F(Permission, CancellingTheHandleCancelsThePrompt) {
  AgentHost host(askingAgent());
  PermissionScenario scenario;
  scenario.delay = 600s;
  host.services().setPermissionScenario(scenario);
  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_CHAT);
  auto connecting =
      std::async(std::launch::async, [handle] { return ConnectToClient(handle, nullptr, 0); });
  ASSERT_TRUE(host.agent().waitFor(
      [&](const auto&) { return host.services().counters().permissionPolls >= 1; }, 30s));
  EXPECT_EQ(CancelTNMPRequestEx(host.formatted().c_str()), 1);
  ASSERT_EQ(connecting.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(connecting.get(), -14);
  EXPECT_EQ(host.services().counters().permissionCancels, 1u);
  CloseClientHandle(handle);
}

TEST_F(Permission, APromptThatCannotStartFails) {
  AgentHost host(askingAgent());
  zel::refagent::ReplyPlan drop;
  drop.mode = zel::refagent::ReplyMode::Disconnect;
  host.agent().setReplyPlan(zel::refagent::RequestKind::Other, drop);
  EXPECT_EQ(connectOnce(host, ZEL_CHANNEL_CHAT), -1);
  EXPECT_EQ(host.services().counters().permissionPolls, 0u);
}

}  // namespace
