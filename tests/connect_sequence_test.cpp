// ConnectToClient against the real proxy and reference agents: the agent
// query and what it stores, the negotiation with each answer an agent can
// give, the rights check, and the log lines each step leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "refagent/reference_agent.h"
#include "tests/connect_test_support.h"
#include "transport/zellink.h"

namespace {

using namespace std::chrono_literals;
using zel::refagent::AgentProfile;
using zel::testing::AgentHost;
using zel::testing::drainLog;
using zel::testing::flagsOf;
using zel::testing::openChannel;

// These are the exact log texts the proxy leaves. flagsOf compares whole lines, so any change of
// wording in the proxy must be copied here, or the checks quietly find nothing.
constexpr const char* kConnected = "Connected to the client machine.";
constexpr const char* kBusyText =
    "The client machine is already being accessed from another console.";
constexpr const char* kNoRights = "You do not have rights to access the client machine.";
constexpr const char* kNoAgent = "Unable to locate the agent.";
constexpr const char* kNoSession = "Unable to establish a session with the remote control agent.";

// The fields get distinct values, so a getter in the first test that read the wrong field would
// fail. Tests copy this profile and change only what a case needs.
AgentProfile plainAgent() {
  AgentProfile profile;
  profile.version = 0x0801;
  profile.osType = 2;
  profile.machineName = "LAB-PC";
  profile.userName = "ann";
  profile.codePage = 850;
  profile.architecture = 3;
  profile.largestCodeBlock = 2048;
  profile.rights = 0xF1;
  profile.securityType = 0;
  return profile;
}

TEST(ConnectSequence, StoresWhatTheAgentReportsAndLogsTheConnect) {
  AgentHost host(plainAgent());
  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
  // Draining before the connect empties what opening the channel logged, so the lines read later
  // come from ConnectToClient alone.
  drainLog(handle);
  ASSERT_EQ(ConnectToClient(handle, nullptr, 1), 0);
  EXPECT_EQ(GetClientVersion(handle), 0x0801);
  EXPECT_EQ(GetClientOSType(handle), 2);
  EXPECT_EQ(GetClientCodePage(handle), 850);
  EXPECT_EQ(GetClientArchitectureType(handle), 3);
  EXPECT_EQ(GetViewerRights(handle), 0xF1);
  EXPECT_EQ(GetUserSecurity(handle), 0);
  EXPECT_EQ(GetClientSecurityType(handle), 0);
  EXPECT_EQ(IsEncryptionEnabled(handle), 0);
  char name[81];
  ASSERT_EQ(GetClientDescriptiveName(handle, name, sizeof(name)), 1);
  // The agent reports LAB-PC, but the name is read back in lower case.
  EXPECT_STREQ(name, "lab-pc");
  ASSERT_EQ(GetClientUserName(handle, name, sizeof(name)), 1);
  EXPECT_STREQ(name, "ann");
  // Security type 2 is offered first, the agent names 0, and 0 is accepted.
  EXPECT_EQ(host.agent().counters().negotiations, 2u);
  EXPECT_EQ(host.agent().counters().lastOfferedType, 0);

  const auto lines = drainLog(handle);
  // flagsOf gives an optional, so comparing it with 0x40u checks both that the line exists and its
  // flags.
  EXPECT_EQ(flagsOf(lines, kConnected), 0x40u);
  EXPECT_FALSE(flagsOf(lines, kNoAgent));

  ZelClientListRecord records[4];
  // With no buffer and a size of 0, the call returns 1 once a session is listed. The call with
  // room for four records returns 0 and fills them.
  ASSERT_EQ(EnumConnectedClients(nullptr, 0), 1) << "negotiated sessions are listed";
  ASSERT_EQ(EnumConnectedClients(records, 4), 0);
  // The listed address is the host's address without the port, which is what formatted() holds.
  EXPECT_STREQ(records[0].address, host.formatted().c_str());
  CloseClientHandle(handle);
  // Closing the only handle must make the agent count one end-session request; waitFor allows up
  // to 30 seconds for it.
  EXPECT_TRUE(host.agent().waitFor([](const auto& c) { return c.endSessions == 1; }, 30s));
}

TEST(ConnectSequence, ASecondToolSkipsQueryAndNegotiation) {
  AgentHost host(plainAgent());
  ClientHandle info = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
  ASSERT_EQ(ConnectToClient(info, nullptr, 1), 0);
  // auto drops the reference, so before is a copy of the counters at this point and can be
  // compared with later ones.
  const auto before = host.agent().counters();
  ClientHandle chat = openChannel(host.text(), ZEL_CHANNEL_CHAT);
  ASSERT_EQ(ConnectToClient(chat, nullptr, 1), 0);
  const auto after = host.agent().counters();
  // Opening chat while the session-information channel is connected reuses the agent's earlier
  // query answer and negotiated session, so neither counter moves.
  EXPECT_EQ(after.queries, before.queries);
  EXPECT_EQ(after.negotiations, before.negotiations);
  CloseClientHandle(chat);
  CloseClientHandle(info);
}

TEST(ConnectSequence, BusyAgentsAreRefused) {
  struct Case {
    const char* name;
    bool busyQuery;
    uint32_t flags;
    int32_t expected;
    bool logsBusy;
  };
  // Both ways an agent can say it is in use end the connect with -2: a busy value in the query
  // answer, or flag 0x800. The refusal is logged with flags 0x10010.
  const Case cases[] = {
      {"busy value in the query", true, 0, -2, true},
      {"busy flag 0x800", false, 0x800, -2, true},
  };
  for (const Case& c : cases) {
    AgentProfile profile = plainAgent();
    profile.busy = c.busyQuery;
    profile.flags = c.flags;
    AgentHost host(profile);
    ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_REMOTE_CONTROL);
    drainLog(handle);
    EXPECT_EQ(ConnectToClient(handle, nullptr, 1), c.expected) << c.name;
    const auto lines = drainLog(handle);
    EXPECT_EQ(flagsOf(lines, kBusyText).has_value(), c.logsBusy) << c.name;
    if (c.logsBusy) {
      EXPECT_EQ(flagsOf(lines, kBusyText), 0x10010u);
    }
    // The agent did answer, so a busy refusal must not be reported as a missing agent.
    EXPECT_FALSE(flagsOf(lines, kNoAgent)) << c.name << ": the agent was found";
    // The refusal comes from the query alone; no negotiation is started.
    EXPECT_EQ(host.agent().counters().negotiations, 0u) << c.name;
    CloseClientHandle(handle);
  }
}

// Only a connect that finds nothing at the address says that no agent was
// found; a machine that took the connection and answered nothing valid is
// told apart.
TEST(ConnectSequence, AFailedQueryTellsNoAgentFromABadAnswer) {
  constexpr const char* kUnreadable =
      "The machine accepted the connection, but did not answer as a remote-control agent.";
  struct Case {
    const char* name;
    bool tcp;
    std::optional<zel::refagent::ReplyMode> queryReply;
    int32_t expected;
    const char* logged;
    const char* absent;
  };
  // Without TCP and with no answer, the connect returns -17 and logs kNoAgent. A malformed or
  // dropped TCP reply returns -1 and logs kUnreadable. Each case names the other text as the one
  // that must be absent.
  const Case cases[] = {
      {"no TCP port, no datagram answer", false, std::nullopt, -17, kNoAgent, kUnreadable},
      {"a broken answer", true, zel::refagent::ReplyMode::Malformed, -1, kUnreadable, kNoAgent},
      {"the connection dropped", true, zel::refagent::ReplyMode::Disconnect, -1, kUnreadable,
       kNoAgent},
  };
  for (const Case& c : cases) {
    // The adjust callback runs on the options before the agent starts, so tcp = false takes effect
    // from the start.
    AgentHost host(plainAgent(),
                   [&](zel::refagent::AgentOptions& options) { options.tcp = c.tcp; });
    // Only the TCP cases install a reply plan for the query. The first case relies on the missing
    // port alone.
    if (c.queryReply) {
      zel::refagent::ReplyPlan plan;
      plan.mode = *c.queryReply;
      host.agent().setReplyPlan(zel::refagent::RequestKind::Query, plan);
    }
    ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
    drainLog(handle);
    EXPECT_EQ(ConnectToClient(handle, nullptr, 0), c.expected) << c.name;
    const auto lines = drainLog(handle);
    // Every outcome here, found or not, is logged with flags 0x10.
    EXPECT_EQ(flagsOf(lines, c.logged), 0x10u) << c.name;
    EXPECT_FALSE(flagsOf(lines, c.absent)) << c.name;
    CloseClientHandle(handle);
  }
}

TEST(ConnectSequence, LimitedAgentsServeOnlyTheirChannels) {
  AgentProfile profile = plainAgent();
  // An agent of OS type 16 serves session information but refuses chat with -15 and the no-rights
  // text.
  profile.osType = 16;
  AgentHost host(profile);
  ClientHandle info = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
  ASSERT_EQ(ConnectToClient(info, nullptr, 1), 0);
  ClientHandle chat = openChannel(host.text(), ZEL_CHANNEL_CHAT);
  drainLog(chat);
  EXPECT_EQ(ConnectToClient(chat, nullptr, 1), -15);
  EXPECT_EQ(flagsOf(drainLog(chat), kNoRights), 0x10u);
  CloseClientHandle(chat);
  CloseClientHandle(info);

  // AgentHost copies the profile into its options, so this change reaches only the second host
  // started below.
  profile.inUse = 100;
  AgentHost inUse(profile);
  ClientHandle view = openChannel(inUse.text(), ZEL_CHANNEL_REMOTE_CONTROL);
  drainLog(view);
  // With inUse set, remote control is refused as busy: -2 and the busy text with flags 0x10010,
  // the same as the busy cases above.
  EXPECT_EQ(ConnectToClient(view, nullptr, 1), -2);
  EXPECT_EQ(flagsOf(drainLog(view), kBusyText), 0x10010u);
  CloseClientHandle(view);
}

TEST(ConnectSequence, NegotiationResults) {
  struct Case {
    const char* name;
    uint16_t result;
    int32_t expected;
    const char* logged;  // the text it leaves with flags 0x10, or null
  };
  // Result 1 returns 65534 and logs the busy text. Every other code is returned as it stands, with
  // its own text or, for an unknown code, the no-session text.
  const Case cases[] = {
      {"accepted while busy, no reset", 1, 65534, kBusyText},
      {"certificate not valid", 0xFFF5, 0xFFF5,
       "The client certificate is either invalid, corrupt, or from a different certificate "
       "authority."},
      {"no certificate", 0xFFF6, 0xFFF6, "The client did not receive a certificate."},
      {"credentials required for an offer of 0", 0xFFF7, 0xFFF7, nullptr},
      {"an unknown code", 0x1234, 0x1234, kNoSession},
  };
  for (const Case& c : cases) {
    AgentProfile profile = plainAgent();
    profile.negotiationResult = c.result;
    AgentHost host(profile);
    ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_REMOTE_CONTROL);
    drainLog(handle);
    EXPECT_EQ(ConnectToClient(handle, nullptr, 1), c.expected) << c.name;
    const auto lines = drainLog(handle);
    // A null text skips the log check, since the 0xFFF7 case leaves no line this test looks for.
    if (c.logged != nullptr) {
      EXPECT_TRUE(flagsOf(lines, c.logged).has_value()) << c.name;
    }
    EXPECT_FALSE(flagsOf(lines, kNoAgent)) << c.name << ": the agent was found";
    // No failed negotiation may log the connected text.
    EXPECT_FALSE(flagsOf(lines, kConnected)) << c.name;
    CloseClientHandle(handle);
  }
}

TEST(ConnectSequence, BusyNegotiationsAreRetriedThreeTimes) {
  // Three busy answers still end in an accepted negotiation. Four exhaust the first try and the
  // three retries: the connect returns 65534, and the agent has counted four negotiations.
  for (int busy : {3, 4}) {
    AgentHost host(plainAgent());
    zel::refagent::NegotiationScenario scenario;
    scenario.busyAnswers = busy;
    host.services().setNegotiationScenario(scenario);
    ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_REMOTE_CONTROL);
    drainLog(handle);
    const int32_t result = ConnectToClient(handle, nullptr, 1);
    if (busy == 3) {
      EXPECT_EQ(result, 0);
    } else {
      EXPECT_EQ(result, 65534);
      EXPECT_EQ(host.agent().counters().negotiations, 4u) << "the first try and three retries";
      EXPECT_EQ(flagsOf(drainLog(handle), kBusyText), 0x10010u);
    }
    CloseClientHandle(handle);
  }
}

TEST(ConnectSequence, AnAgentThatDoesNotAnswerTheNegotiation) {
  AgentHost host(plainAgent());
  zel::refagent::ReplyPlan drop;
  drop.mode = zel::refagent::ReplyMode::Disconnect;
  // The agent drops the connection in place of the negotiation reply, and the connect gives up
  // with 65535.
  host.agent().setReplyPlan(zel::refagent::RequestKind::Negotiation, drop);
  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_REMOTE_CONTROL);
  EXPECT_EQ(ConnectToClient(handle, nullptr, 1), 65535);
  CloseClientHandle(handle);
}

TEST(ConnectSequence, ShortNegotiationRepliesFailWithACode) {
  const struct {
    size_t bytes;
    uint16_t result;
  } cases[] = {
      {3, 0},  // not even a result code
      {4, 2},  // "use another type", without the type: offered 0 again and again
      {9, 2},
  };
  for (const auto& c : cases) {
    AgentProfile profile = plainAgent();
    profile.negotiationResult = c.result;
    AgentHost host(profile);
    zel::refagent::NegotiationScenario scenario;
    scenario.answerBytes = c.bytes;
    host.services().setNegotiationScenario(scenario);
    ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
    EXPECT_EQ(ConnectToClient(handle, nullptr, 0), 65535) << c.bytes;
    // The bound of 32 checks that repeated "use another type" answers without a usable type end
    // the connect instead of looping.
    EXPECT_LE(host.agent().counters().negotiations, 32u) << "an agent that never settles";
    CloseClientHandle(handle);
  }
}

TEST(ConnectSequence, CancellingEndsAWaitingConnectAndTheSessionTheAgentTook) {
  AgentProfile profile = plainAgent();
  // With security type 2 wanted, the first offer is accepted. The Held plan keeps the agent's
  // answer back, so the connect stays waiting.
  profile.securityType = 2;  // the first offer is taken
  AgentHost host(profile);
  zel::refagent::ReplyPlan held;
  held.mode = zel::refagent::ReplyMode::Held;
  host.agent().setReplyPlan(zel::refagent::RequestKind::Negotiation, held);
  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
  auto connecting =
      std::async(std::launch::async, [handle] { return ConnectToClient(handle, nullptr, 0); });
  // sessionActive shows the agent has taken the session, which means the connect has sent its
  // negotiation before any cancel is given.
  ASSERT_TRUE(host.agent().waitFor([](const auto& c) { return c.sessionActive; }, 30s));
  // The cancel is repeated, for at most a minute, until the future is ready, since the connect
  // thread may not have reached its wait yet.
  ASSERT_TRUE(zel::testing::cancelUntilReady(connecting, [handle] { CancelTNMPRequest(handle); }));
  // A cancelled connect returns 65535, the same code as a dropped negotiation.
  EXPECT_EQ(connecting.get(), 65535);
  // The agent accepted the session; its answer comes after the connect
  // gave up. Closing the handle ends that session at the agent.
  host.agent().releaseHeld();
  CloseClientHandle(handle);
  EXPECT_TRUE(host.agent().waitFor(
      [](const auto& c) { return c.endSessions == 1 && !c.sessionActive; }, 30s));
}

TEST(ConnectSequence, WantedSecurityTypes) {
  struct Case {
    uint8_t type;
    int32_t expected;
    int32_t securityType;
    int32_t encryption;
  };
  // Types 6, 3 and 9 connect, and the wanted type is stored. Type 4 returns 65527 and type 5
  // returns -10; for both, the stored security type reads 0.
  const Case cases[] = {
      {6, 0, 6, 1},      // session key: offered next, traffic encrypted
      {3, 0, 3, 0},      // NT authentication without sealing, the agent content
      {4, 65527, 0, 0},  // certificates: no certificate library on this console
      {5, -10, 0, 0},    // NetWare: no NetWare client libraries
      {9, 0, 9, 0},      // any other type is offered as it stands
  };
  for (const Case& c : cases) {
    AgentProfile profile = plainAgent();
    profile.securityType = c.type;
    // loadedCodeType is 0xFE for every case, so only the wanted security type differs from one
    // case to the next.
    profile.loadedCodeType = 0xFE;
    AgentHost host(profile);
    zel::refagent::NegotiationScenario scenario;
    // The authority text feeds both the certificate log line and GetSecurityString for type 4.
    scenario.authorityText = "Lab CA";
    host.services().setNegotiationScenario(scenario);
    ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
    drainLog(handle);
    EXPECT_EQ(ConnectToClient(handle, nullptr, 1), c.expected) << int{c.type};
    if (c.expected == 0) {
      EXPECT_EQ(GetClientSecurityType(handle), c.securityType) << int{c.type};
      EXPECT_EQ(IsEncryptionEnabled(handle), c.encryption) << int{c.type};
      // The agent's last offered type equals the wanted type, so type 6 is accepted from a later
      // offer, after the first offer of 2.
      EXPECT_EQ(host.agent().counters().lastOfferedType, c.type);
    }
    const auto lines = drainLog(handle);
    // This is checked outside the success branch, because type 4 fails yet still logs and stores
    // the authority.
    if (c.type == 4) {
      EXPECT_EQ(flagsOf(lines,
                        "Client is using Certificate-based security.  The certificate "
                        "came from Lab CA."),
                0x40u);
      char text[300];
      ASSERT_EQ(GetSecurityString(handle, text, sizeof(text)), 1);
      EXPECT_STREQ(text, "Lab CA");
    }
    // For NetWare the security string is the console's own error text. After the failure the
    // grants read back as rights 0 and user security 7.
    if (c.type == 5) {
      char text[300];
      ASSERT_EQ(GetSecurityString(handle, text, sizeof(text)), 1);
      EXPECT_STREQ(text, "Unable to initialize the NetWare DLLs.");
      EXPECT_EQ(GetViewerRights(handle), 0);
      EXPECT_EQ(GetUserSecurity(handle), 7);
    }
    CloseClientHandle(handle);
  }
}

TEST(ConnectSequence, RightsDecideWhichChannelsConnect) {
  AgentProfile profile = plainAgent();
  profile.rights = 0x01;  // remote control only
  AgentHost host(profile);
  ClientHandle view = openChannel(host.text(), ZEL_CHANNEL_REMOTE_CONTROL);
  EXPECT_EQ(ConnectToClient(view, nullptr, 1), 0);
  // With only remote control granted, chat, reboot and file transfer each fail with -9. Each logs
  // the no-rights text with flags 0x10.
  for (int32_t channel : {ZEL_CHANNEL_CHAT, ZEL_CHANNEL_REBOOT, ZEL_CHANNEL_FILE_TRANSFER}) {
    ClientHandle other = openChannel(host.text(), channel);
    drainLog(other);
    EXPECT_EQ(ConnectToClient(other, nullptr, 1), -9) << channel;
    const auto lines = drainLog(other);
    EXPECT_EQ(flagsOf(lines, kNoRights), 0x10u);
    EXPECT_FALSE(flagsOf(lines, kNoAgent)) << "the agent was found and refused";
    CloseClientHandle(other);
  }
  // Session information and remote execute take any right.
  for (int32_t channel : {ZEL_CHANNEL_SESSION_INFO, ZEL_CHANNEL_REMOTE_EXECUTE}) {
    ClientHandle other = openChannel(host.text(), channel);
    // These two channels connect even with rights 0x01, while remote control stays open on view.
    EXPECT_EQ(ConnectToClient(other, nullptr, 1), 0) << channel;
    CloseClientHandle(other);
  }
  CloseClientHandle(view);
}

TEST(ConnectSequence, OldAgentsOfOsType128GrantLess) {
  AgentProfile profile = plainAgent();
  profile.osType = 128;
  // An agent of OS type 128 at version 2 reports rights 0xF1, yet the console stores 0x11 for it.
  profile.version = 2;
  profile.rights = 0xF1;
  AgentHost host(profile);
  ClientHandle info = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
  ASSERT_EQ(ConnectToClient(info, nullptr, 1), 0);
  EXPECT_EQ(GetViewerRights(info), 0x11);
  CloseClientHandle(info);
}

TEST(ConnectSequence, UnknownAndClosedHandlesFail) {
  int dummy = 0;
  // This is an address the library never handed out, so it must be rejected with -1 and not used
  // as a session.
  EXPECT_EQ(ConnectToClient(reinterpret_cast<ClientHandle>(&dummy), nullptr, 1), -1);
  AgentHost host(plainAgent());
  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_CHAT);
  CloseClientHandle(handle);
  // A closed handle also gives -1, so a stale handle cannot reconnect.
  EXPECT_EQ(ConnectToClient(handle, nullptr, 1), -1);
}

TEST(ConnectSequence, TerminateEndsTheSessionOnce) {
  AgentHost host(plainAgent());
  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_REMOTE_CONTROL);
  ASSERT_EQ(ConnectToClient(handle, nullptr, 1), 0);
  // Terminate sends exactly one end-session request and returns 1.
  EXPECT_EQ(TerminateSessionWithClient(handle), 1);
  EXPECT_EQ(host.agent().counters().endSessions, 1u);
  // After terminate, ResetClientSecurity still returns 1.
  EXPECT_EQ(ResetClientSecurity(handle), 1) << "answered, as unsupported";
  CloseClientHandle(handle);
  // Closing after terminate sends no second end-session request. A null handle makes terminate
  // return 0.
  EXPECT_EQ(host.agent().counters().endSessions, 1u) << "no second end-session request";
  EXPECT_EQ(TerminateSessionWithClient(nullptr), 0);
}

TEST(ResetClientHandle, ReconnectsChannelZeroAndTakesABusyAgent) {
  AgentProfile profile = plainAgent();
  // With user security 1, the agent's user must allow each tool, so connecting remote control
  // brings one permission prompt.
  profile.userSecurity = 1;
  AgentHost host(profile);
  // As in the viewer, the session-information channel holds the session
  // (and its grants) while channel 0 is opened again.
  ClientHandle info = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
  ASSERT_EQ(ConnectToClient(info, nullptr, 0), 0);
  ClientHandle view = openChannel(host.text(), ZEL_CHANNEL_REMOTE_CONTROL);
  ASSERT_EQ(ConnectToClient(view, nullptr, 0), 0);
  EXPECT_EQ(host.services().counters().permissionPrompts, 1u);
  const auto before = host.agent().counters();

  // The agent now answers as busy with another console; during a reset that is accepted.
  profile.busy = true;
  profile.negotiationResult = 1;
  // setProfile changes the running agent's answers. The next query reports busy and the
  // negotiation answers 1.
  host.agent().setProfile(profile);
  EXPECT_EQ(ResetClientHandle(view), 1);
  const auto after = host.agent().counters();
  // The reset ends the old channel-0 session once and queries again. The recent grant avoids a
  // second prompt, and security type 0 is kept.
  EXPECT_EQ(after.endSessions, before.endSessions + 1);
  EXPECT_EQ(after.queries, before.queries + 1);
  EXPECT_EQ(host.services().counters().permissionPrompts, 1u) << "the grant is recent";
  EXPECT_EQ(GetClientSecurityType(view), 0);
  char name[81];
  EXPECT_EQ(GetClientDescriptiveName(view, name, sizeof(name)), 1) << "the handle works";
  CloseClientHandle(view);
  CloseClientHandle(info);

  // Outside a reset the same answers refuse the console.
  AgentHost busy(profile);
  ClientHandle fresh = openChannel(busy.text(), ZEL_CHANNEL_REMOTE_CONTROL);
  EXPECT_EQ(ConnectToClient(fresh, nullptr, 0), -2);
  CloseClientHandle(fresh);
}

TEST(ResetClientHandle, OnlyChannelZeroIsReset) {
  AgentHost host(plainAgent());
  ClientHandle chat = openChannel(host.text(), ZEL_CHANNEL_CHAT);
  ASSERT_EQ(ConnectToClient(chat, nullptr, 0), 0);
  const auto before = host.agent().counters();
  // Resetting a chat channel returns 0. ResetHandle is also called, and neither opens a new
  // connection to the agent.
  EXPECT_EQ(ResetClientHandle(chat), 0);
  ResetHandle(chat);
  EXPECT_EQ(host.agent().counters().connections, before.connections);
  // A null handle is refused with 0 rather than dereferenced.
  EXPECT_EQ(ResetClientHandle(nullptr), 0);
  CloseClientHandle(chat);
}

TEST(ResetClientHandle, FailsWhenTheAgentNoLongerGrantsRemoteControl) {
  AgentProfile profile = plainAgent();
  AgentHost host(profile);
  ClientHandle view = openChannel(host.text(), ZEL_CHANNEL_REMOTE_CONTROL);
  ASSERT_EQ(ConnectToClient(view, nullptr, 0), 0);
  // After the connect, the agent's rights drop to 0x10, without the 0x01 that remote control
  // needed, so the reset's new negotiation cannot restore channel 0 and returns 0.
  profile.rights = 0x10;
  host.agent().setProfile(profile);
  EXPECT_EQ(ResetClientHandle(view), 0);
  CloseClientHandle(view);
}

}  // namespace
