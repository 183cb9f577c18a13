// NetWare directory security end to end: the real proxy, a reference agent
// that demands security type 5 and names its NetWare object, and zellink
// with stand-ins for the NetWare client libraries beside it (loaded when
// zellink is attached), serving a small bindery and directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/connect_test_support.h"
#include "transport/zellink.h"

namespace {

namespace fs = std::filesystem;
using zel::testing::AgentHost;
using zel::testing::openChannel;

fs::path worldFile() {
  return fs::path(::testing::TempDir()) / ("zel-netware-session-" + std::to_string(getpid()));
}

// Before zellink is first used, so that it finds the stand-ins at attach.
class NetWareSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("ZEL_LINK_COMPANION_DIR", NETWARE_STANDIN_DIRECTORY, 1);
    setenv("ZEL_NETWARE_STANDIN", worldFile().c_str(), 1);
    std::ofstream(worldFile())
        // The bindery of FS1: the console is ALICE; PC7's list names her
        // (flags 0x03), PC8's names only BOB.
        << "connected FS1\n"
           "me 100 256 ALICE\n"
           "object 100 256 ALICE\n"
           "object 200 256 BOB\n"
           "object 77 1 PC7\n"
           "object 78 1 PC8\n"
           "property PC7 BRONTEL_ARL 01030000000000006400000000\n"
           "property PC8 BRONTEL_ARL 0100000000000000c800000000\n"
           // PC10's list names her and wants GUARD's password.
           "object 79 1 PC10\n"
           "object 400 256 GUARD\n"
           "password GUARD SECRET\n"
           "property PC10 BRONTEL_ARL 0108000090010000640000000000\n"
           // The directory: PC9's container grants the group Staff, of which
           // the console is a member.
           "dsme CN=Alice.O=Acme\n"
           "dsauthenticated ACME\n"
           "dsobject 9 Computer CN=PC9.O=Acme\n"
           "dsobject 2 Organization O=Acme\n"
           "dsobject 10 Group CN=Staff.O=Acme\n"
           "dsattr O=Acme DTA_SECURITY_STRUCT hex:02\n"
           "dsattr CN=PC9.O=Acme Member CN=Staff.O=Acme\n"
           "dsattr CN=Staff.O=Acme Member CN=Alice.O=Acme\n";
  }
  static void TearDownTestSuite() { fs::remove(worldFile()); }
};

zel::refagent::AgentProfile netWareAgent(uint32_t objectId, const std::string& name,
                                         bool directory) {
  zel::refagent::AgentProfile profile;
  profile.securityType = 5;
  profile.rights = 0;  // NetWare decides
  profile.flags = directory ? 0x1000 : 0;
  profile.userSecurity = 1;
  for (int i = 0; i < 4; ++i)
    profile.netWareIdentity[2 + i] = static_cast<uint8_t>(objectId >> (8 * i));
  std::copy(name.begin(), name.end(), profile.netWareIdentity.begin() + 6);
  return profile;
}

TEST_F(NetWareSession, ConnectsAsTheAccessRightsListSays) {
  struct Case {
    const char* name;
    zel::refagent::AgentProfile agent;
    int32_t result;
    int32_t rights;
    int32_t userSecurity;
    const char* securityString;
  };
  const std::vector<Case> cases{
      {"bindery, listed", netWareAgent(77, "FS1", false), 0, 0xFF, 0x03, "PC7"},
      {"bindery, not listed", netWareAgent(78, "FS1", false), -7, 0, 7,
       "Insufficient access rights"},
      {"bindery, server unreachable", netWareAgent(78, "FS9", false), -5, 0, 7,
       "Unable to verify client's NetWare Security requirements on FS9."},
      {"directory, through a group", netWareAgent(9, "ACME", true), 0, 0xFF, 0x02,
       "CN=PC9.O=Acme in tree ACME"},
      {"nobody logged on", netWareAgent(0, "FS1", false), 0, 0xFF, 0x07,
       "The user is not currently logged on."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentHost host(c.agent);
    ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ConnectToClient(handle, nullptr, 0), c.result);
    EXPECT_EQ(GetViewerRights(handle), c.rights);
    EXPECT_EQ(GetUserSecurity(handle), c.userSecurity);
    char text[260] = {};
    ASSERT_EQ(GetSecurityString(handle, text, sizeof(text)), 1);
    EXPECT_STREQ(text, c.securityString);
    if (c.result == 0) {
      EXPECT_EQ(GetClientSecurityType(handle), 5);
    }
    CloseClientHandle(handle);
  }
}

// Without a user interface the password comes from the credentials
// provider, asked for the account on the server; it is checked upper-cased.
TEST_F(NetWareSession, PasswordRequiredAsksTheOperator) {
  struct Asked {
    std::string server;
    std::string user;
    const char* password = nullptr;  // null: Cancel
  };
  const auto provider = [](void* context, const char* address, int32_t,
                           ZelCredentials* credentials) -> int32_t {
    auto* asked = static_cast<Asked*>(context);
    asked->server = address;
    asked->user = credentials->userName;
    if (asked->password == nullptr) return 0;
    std::snprintf(credentials->password, sizeof(credentials->password), "%s", asked->password);
    return 1;
  };
  struct Case {
    const char* password;
    int32_t result;
    const char* securityString;
  };
  for (const Case& c : {Case{"secret", 0, "PC10"}, Case{"wrong", -9, "Invalid security password"},
                        Case{nullptr, -9, "Invalid security password"}}) {
    SCOPED_TRACE(c.password != nullptr ? c.password : "cancelled");
    Asked asked;
    asked.password = c.password;
    SetCredentialsProvider(provider, &asked);
    AgentHost host(netWareAgent(79, "FS1", false));
    ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ConnectToClient(handle, nullptr, 0), c.result);
    EXPECT_EQ(asked.server, "FS1");
    EXPECT_EQ(asked.user, "GUARD");
    char text[260] = {};
    ASSERT_EQ(GetSecurityString(handle, text, sizeof(text)), 1);
    EXPECT_STREQ(text, c.securityString);
    CloseClientHandle(handle);
    SetCredentialsProvider(nullptr, nullptr);
  }
}

}  // namespace
