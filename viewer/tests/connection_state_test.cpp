#include "viewer/connection_state.h"
#include "viewer/reconnect_backoff.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace zel::viewer {
namespace {

TEST(ConnectionState, EachFailureCodeHasItsOwnPlainReason) {
  struct Case {
    int32_t code;
    const char* says;
  };
  const Case cases[] = {
      {-17, "No agent answered at pc7"},
      {-16, "could not be read or found"},
      {-18, "is this machine"},
      {-2, "already being used from another console"},
      {0xFFFE, "already being used from another console"},
      {-8, "you have no rights"},
      {-9, "you have no rights"},
      {-12, "denied permission"},
      {-13, "did not answer the request for permission in time"},
      {-14, "cancelled or could not be shown"},
      {-15, "does not support this tool"},
      {1, "already uses this tool"},
      {0xFFF7, "did not accept the user name and password"},
      {0xFFFF, "stopped answering"},
      {0xFFF5, "certificate"},
      {-20, "63 sessions open"},
      {-1, "the session messages in Diagnostics tell more"},
  };
  std::set<std::string> distinct;
  for (const Case& c : cases) {
    const std::string reason = failureReason(c.code, "pc7");
    EXPECT_NE(reason.find(c.says), std::string::npos) << c.code << ": " << reason;
    EXPECT_EQ(reason.find("Unable to"), std::string::npos) << "no transport text: " << c.code;
    distinct.insert(reason);
  }
  EXPECT_GE(distinct.size(), 12u) << "reasons are not one text for all";
}

TEST(ConnectionState, TheSessionMessagesNameCausesTheCodeCannot) {
  struct Case {
    int32_t code;
    std::vector<std::string> messages;
    const char* says;
  };
  const Case cases[] = {
      {-17,
       {"Trying to connect to 10.1.2.3 using TCP",
        "10.1.2.3 refused the TCP connection on port 1761.", "TNMP receive failed: 110."},
       "refused the connection on the agent's port"},
      {-17,
       {"The TCP connection to 10.1.2.3 timed out.", "TNMP receive failed: 110."},
       "timed out"},
      {-17, {"TNMP receive failed: 110."}, "No agent answered"},
      {-1,
       {"The machine accepted the connection, but did not answer as a remote-control agent."},
       "did not answer as a remote-control agent"},
      {-1,
       {"The agent stopped answering while its user was being asked for permission."},
       "stopped answering while its user was being asked"},
      {-12, {"10.1.2.3 refused the TCP connection on port 1761."}, "denied permission"},
  };
  for (const Case& c : cases) {
    const std::string reason = failureReason(c.code, "10.1.2.3", c.messages);
    EXPECT_NE(reason.find(c.says), std::string::npos) << c.code << ": " << reason;
  }
}

TEST(ConnectionState, EveryIndicatorReadsTheSamePhase) {
  struct Case {
    ConnectionPhase phase;
    bool whileConnected;
    bool icon;
    bool notice;
    bool retry;
    const char* summary;
  };
  const Case cases[] = {
      {ConnectionPhase::kIdle, false, false, true, false, "Not connected"},
      {ConnectionPhase::kConnecting, false, false, true, false, "Connecting to 10.1.2.3"},
      {ConnectionPhase::kConnected, false, true, true, false, "Connected to lab-pc"},
      {ConnectionPhase::kStartingView, false, true, true, false, "Connected to lab-pc"},
      {ConnectionPhase::kViewing, false, true, false, false, "Connected to lab-pc"},
      {ConnectionPhase::kFailed, false, false, true, true, "Could not connect to 10.1.2.3"},
      {ConnectionPhase::kFailed, true, true, true, true, "Remote control of 10.1.2.3 failed"},
      {ConnectionPhase::kLost, false, false, true, true, "The connection to 10.1.2.3 ended"},
      {ConnectionPhase::kReconnecting, false, false, true, false,
       "The connection to 10.1.2.3 was lost"},
  };
  for (const Case& c : cases) {
    ConnectionState state;
    state.phase = c.phase;
    state.address = "10.1.2.3";
    state.agentName = "lab-pc";
    state.code = -12;
    state.whileConnected = c.whileConnected;
    const ConnectionView view = describeConnection(state);
    const int phase = static_cast<int>(c.phase);
    EXPECT_EQ(view.iconConnected, c.icon) << phase;
    EXPECT_EQ(masterConnected(state), c.icon) << phase;
    EXPECT_EQ(!view.headline.empty(), c.notice) << phase;
    EXPECT_EQ(view.retry, c.retry) << phase;
    EXPECT_EQ(view.summary, c.summary) << phase;
    if (c.phase == ConnectionPhase::kFailed) {
      EXPECT_NE(view.detail.find("denied permission"), std::string::npos) << view.detail;
    }
  }
}

TEST(ConnectionState, ReconnectingShowsTheReasonCountdownAndButtons) {
  struct Case {
    bool restarting;
    int32_t seconds;
    const char* headline;
    const char* reason;
    const char* when;
  };
  const Case cases[] = {
      {false, 4, "The connection to pc7 was lost", "The agent stopped answering.",
       "Reconnecting in 4 seconds (attempt 2)."},
      {false, 1, "The connection to pc7 was lost", "The agent stopped answering.",
       "Reconnecting in 1 second (attempt 2)."},
      {false, 0, "The connection to pc7 was lost", "The agent stopped answering.",
       "Reconnecting now (attempt 2)..."},
      {true, 10, "Waiting for pc7 to restart", "accepted a reboot",
       "Reconnecting in 10 seconds (attempt 2)."},
  };
  for (const Case& c : cases) {
    ConnectionState state;
    state.phase = ConnectionPhase::kReconnecting;
    state.address = "pc7";
    state.lostReason = "The agent stopped answering.";
    state.reconnectAttempt = 2;
    state.reconnectSeconds = c.seconds;
    state.restarting = c.restarting;
    const ConnectionView view = describeConnection(state);
    EXPECT_EQ(view.headline, c.headline);
    EXPECT_NE(view.detail.find(c.reason), std::string::npos) << view.detail;
    EXPECT_NE(view.detail.find(c.when), std::string::npos) << view.detail;
    EXPECT_TRUE(view.reconnect);
    EXPECT_FALSE(view.retry);
  }
}

TEST(ReconnectBackoff, WaitsGrowToHalfAMinuteAndEnd) {
  const int32_t expected[] = {2, 4, 8, 16, 30, 30, 30};
  for (int32_t attempt = 1; attempt <= 7; ++attempt) {
    EXPECT_EQ(reconnectDelaySeconds(attempt, false), expected[attempt - 1]) << attempt;
    EXPECT_EQ(reconnectDelaySeconds(attempt, true), 10) << attempt;
  }
  EXPECT_TRUE(reconnectAttemptAllowed(kReconnectAttempts, false));
  EXPECT_FALSE(reconnectAttemptAllowed(kReconnectAttempts + 1, false));
  EXPECT_TRUE(reconnectAttemptAllowed(kReconnectAttempts + 1, true));
  EXPECT_FALSE(reconnectAttemptAllowed(0, false));
  const std::vector<std::string> accepted{
      "14:05:32 [Info] The reboot command was sent.  The client will be rebooted in 0:01:30."};
  const std::vector<std::string> rebooting{"14:05:32 [Info] The remote machine is rebooting."};
  const std::vector<std::string> cancelled{
      "14:05:32 [Warning] The user cancelled the reboot request."};
  EXPECT_TRUE(rebootAccepted(accepted));
  EXPECT_TRUE(rebootAccepted(rebooting));
  EXPECT_FALSE(rebootAccepted(cancelled));
}

TEST(ConnectionState, APortAfterADottedAddressIsNamedInTheNotice) {
  const std::string note =
      "The port is ignored for a dotted IPv4 address; use a host name to choose a port.";
  struct Case {
    const char* address;
    ConnectionPhase phase;
    bool noted;
  };
  const Case cases[] = {
      {"10.1.2.3:2000", ConnectionPhase::kConnecting, true},
      {"10.1.2.3:2000", ConnectionPhase::kFailed, true},
      {"pc7:2000", ConnectionPhase::kFailed, false},
      {"10.1.2.3", ConnectionPhase::kConnecting, false},
  };
  for (const Case& c : cases) {
    ConnectionState state;
    state.phase = c.phase;
    state.address = c.address;
    state.code = -17;
    const ConnectionView view = describeConnection(state);
    EXPECT_EQ(view.detail.find(note) != std::string::npos, c.noted) << c.address << view.detail;
  }
}

TEST(ConnectionState, AStartOnTheLastAddressSaysSo) {
  ConnectionState state;
  state.phase = ConnectionPhase::kConnecting;
  state.address = "pc7";
  state.lastUsedAddress = true;
  const ConnectionView view = describeConnection(state);
  EXPECT_EQ(view.headline, "Connecting to pc7...");
  EXPECT_NE(view.detail.find("address used last"), std::string::npos) << view.detail;
}

}  // namespace
}  // namespace zel::viewer
