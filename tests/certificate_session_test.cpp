// Certificate security end to end: the console's certificate library and a
// test authority made by zelksx's code, the real proxy, and a reference
// agent that demands security type 4. The session is established with
// signed blocks, its end-session request travels wrapped, and agents or
// consoles outside the authority are refused with the texts the operator
// reads in the session's messages.
//
// Certificate security is process-wide and a failure to initialise it is
// final for the process, so the console without a certificate comes last.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "certlib/ksx_settings.h"
#include "certlib/test_authority.h"
#include "platform/registry/registry.h"
#include "refagent/agent_certificates.h"
#include "tests/connect_test_support.h"
#include "transport/zellink.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zel::testing::AgentHost;
using zel::testing::countOf;
using zel::testing::drainLog;
using zel::testing::flagsOf;
using zel::testing::openChannel;

constexpr uint32_t kInformation = 0x40;
constexpr uint32_t kError = 0x10;
constexpr int32_t kCertificateInvalid = 0xFFF5;

const char* const kTrying = "Trying to initialize certificate-based security...";
const char* const kInitialized =
    "Successfully initialized certificate-based security using authority Lab.";
const char* const kFrom =
    "Client is using Certificate-based security.  The certificate came from Lab.";
const char* const kAuthenticated = "Authenticated to client using certificate-based security.";
const char* const kRejected =
    "The client certificate is either invalid, corrupt, or from a different certificate "
    "authority.";

fs::path folder() {
  return fs::path(::testing::TempDir()) / ("zel-cert-session-" + std::to_string(getpid()));
}

// The console's authority "Lab" with the console's certificate, made once.
class CertificateSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fs::remove_all(folder());
    ASSERT_EQ(zel::certlib::makeAuthority(folder() / "impostor", "Lab"), "");
    ASSERT_EQ(zel::certlib::issueAgent(folder() / "impostor", "EVIL", 30), "");
    ASSERT_EQ(zel::certlib::makeAuthority(folder(), "Lab"), "");
    ASSERT_EQ(zel::certlib::issueConsole(folder(), 365), "");
    ASSERT_EQ(zel::certlib::issueAgent(folder(), "PC7", 30), "");
  }
  static void TearDownTestSuite() { fs::remove_all(folder()); }

  // An agent of machine `machine` whose certificate (and authority) come
  // from `authorityFolder`.
  static std::shared_ptr<zel::refagent::AgentCertificates> certificates(
      const fs::path& authorityFolder, const std::string& machine) {
    std::string error;
    auto loaded = zel::refagent::AgentCertificates::load(
        authorityFolder / "agents" / (machine + ".pem"),
        authorityFolder / "agents" / (machine + ".key"),
        authorityFolder / "CBA_TL_DB" / "authority.pem", &error);
    EXPECT_TRUE(loaded) << error;
    return loaded;
  }

  static zel::refagent::AgentProfile certificateAgent() {
    zel::refagent::AgentProfile profile;
    profile.securityType = 4;
    profile.rights = 0xF1;
    profile.userSecurity = 0;
    return profile;
  }
};

// A window that collects what InitializeSecurity posts to it.
struct CollectingWindow {
  ZelMessageWindow window{&CollectingWindow::post};
  std::vector<std::string> texts;

  static void post(ZelMessageWindow* target, uint32_t message, uintptr_t, void* block) {
    auto* self = reinterpret_cast<CollectingWindow*>(target);
    EXPECT_EQ(message, ZEL_SECURITY_PROGRESS_MESSAGE);
    self->texts.emplace_back(static_cast<const char*>(block),
                             ::strnlen(static_cast<const char*>(block), 256));
    std::free(block);
  }
};

TEST_F(CertificateSession, InitializeSecurityPostsItsProgress) {
  CollectingWindow collector;
  EXPECT_EQ(InitializeSecurity(&collector.window, 4, 0), 1);
  EXPECT_EQ(InitializeSecurity(&collector.window, 4, 1), 1);
  EXPECT_EQ(collector.texts, (std::vector<std::string>{kTrying, kInitialized}));
  // Initialised: nothing more to say.
  EXPECT_EQ(InitializeSecurity(&collector.window, 4, 1), 1);
  EXPECT_EQ(collector.texts.size(), 2u);
  // Other security types are not this call's business.
  EXPECT_EQ(InitializeSecurity(&collector.window, 2, 1), 1);
  EXPECT_EQ(collector.texts.size(), 2u);
}

TEST_F(CertificateSession, ConnectsAndEndsWithAWrappedRequest) {
  AgentHost host(certificateAgent());
  auto agentCertificates = certificates(folder(), "PC7");
  ASSERT_TRUE(agentCertificates);
  host.agent().setCertificates(agentCertificates);
  // A fresh start of certificate security, as a first session of a process has.
  EXPECT_EQ(InitializeSecurity(nullptr, 4, 0), 1);

  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(ConnectToClient(handle, nullptr, 0), 0);
  EXPECT_EQ(GetClientSecurityType(handle), 4);
  EXPECT_EQ(GetViewerRights(handle), 0xF1);
  char text[260] = {};
  ASSERT_EQ(GetSecurityString(handle, text, sizeof(text)), 1);
  EXPECT_STREQ(text, "Lab");
  const auto lines = drainLog(handle);
  EXPECT_EQ(flagsOf(lines, kTrying), kInformation);
  EXPECT_EQ(flagsOf(lines, kInitialized), kInformation);
  EXPECT_EQ(flagsOf(lines, kFrom), kInformation);
  EXPECT_EQ(flagsOf(lines, kAuthenticated), kInformation);
  EXPECT_EQ(agentCertificates->counters().requestsAccepted, 1u);
  EXPECT_TRUE(host.agent().counters().sessionActive);

  // The last channel closes: the agent receives the end-session request
  // signed by the console, and the console checks the signed reply.
  CloseClientHandle(handle);
  EXPECT_TRUE(host.agent().waitFor([](const auto& c) { return c.endSessions == 1; }, 30s));
  EXPECT_EQ(agentCertificates->counters().wrappedRequests, 1u);
  EXPECT_EQ(agentCertificates->counters().wrappedRefused, 0u);
  EXPECT_FALSE(host.agent().counters().sessionActive);
}

// Both sides refuse a certificate outside their authority with 0xFFF5; the
// operator reads the same text either way.
TEST_F(CertificateSession, CertificatesOutsideTheAuthorityAreRefused) {
  struct Case {
    const char* name;
    fs::path agentCertificate;  // with its key beside it
    fs::path agentAuthority;
    bool agentAccepts;
  };
  const std::vector<Case> cases{
      // The agent trusts the console's authority but holds a certificate
      // of an impostor authority of the same name: the console refuses it.
      {"agent outside", folder() / "impostor" / "agents" / "EVIL",
       folder() / "CBA_TL_DB" / "authority.pem", true},
      // The agent trusts only the impostor: it refuses the console.
      {"console outside", folder() / "impostor" / "agents" / "EVIL",
       folder() / "impostor" / "CBA_TL_DB" / "authority.pem", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentHost host(certificateAgent());
    std::string error;
    std::shared_ptr<zel::refagent::AgentCertificates> agentCertificates =
        zel::refagent::AgentCertificates::load(fs::path(c.agentCertificate).concat(".pem"),
                                               fs::path(c.agentCertificate).concat(".key"),
                                               c.agentAuthority, &error);
    ASSERT_TRUE(agentCertificates) << error;
    host.agent().setCertificates(agentCertificates);

    ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ConnectToClient(handle, nullptr, 0), kCertificateInvalid);
    const auto lines = drainLog(handle);
    EXPECT_EQ(flagsOf(lines, kRejected), kError);
    EXPECT_EQ(countOf(lines, kAuthenticated), 0);
    EXPECT_EQ(GetViewerRights(handle), 0);
    EXPECT_EQ(agentCertificates->counters().requestsAccepted, c.agentAccepts ? 1u : 0u);
    EXPECT_EQ(agentCertificates->counters().requestsRefused, c.agentAccepts ? 0u : 1u);
    CloseClientHandle(handle);
  }
}

}  // namespace
