// The core service client against a real HTTPS core service on this machine
// (the test service of this folder): NTLM with the caller's own account and
// with given ones, the service's misbehaviours, certificate checks, and the
// library's export as zellink calls it.
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "coreclient/core_call.h"
#include "coreclient/gate_settings.h"
#include "coreclient/tests/test_core_service.h"
#include "platform/modules/library.h"
#include "platform/registry/registry.h"
#include "platform/texts/wide_string.h"
#include "transport/core_service_api.h"

namespace zel::coreclient {
namespace {

using namespace std::chrono_literals;
using testing::CoreServiceOptions;
using testing::Misbehaviour;
using testing::TestCoreService;

// The agent address sent as target; the test service records it with each call.
constexpr const char* kTarget = "127.0.0.9";

class CoreCall : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Domain, user and password per line, read by NTLM through NTLM_USER_FILE. Calls made without
    // credentials appear as LAB\alice in the first test.
    std::ofstream(users()) << "LAB:alice:Wonder-1\nLAB:operator:Secret-2\n";
    setenv("NTLM_USER_FILE", users().c_str(), 1);
  }
  static void TearDownTestSuite() { std::filesystem::remove(users()); }
  static std::string users() {
    // The process id keeps concurrent runs from sharing one file.
    return ::testing::TempDir() + "zel-core-users-" + std::to_string(getpid());
  }

  // A started service, and settings that trust its authority.
  std::unique_ptr<TestCoreService> service(CoreServiceOptions options = {}) {
    auto started = std::make_unique<TestCoreService>(std::move(options));
    std::string error;
    // EXPECT rather than ASSERT: a failed start is reported with its error, and the test carries
    // on.
    EXPECT_TRUE(started->start(&error)) << error;
    // settings_ trusts the authority of the service started last.
    settings_.caFile = started->caFile();
    return started;
  }

  CallOutcome call(const TestCoreService& core, const CallCredentials& credentials = {}) {
    return callCoreService(core.serverName(), kTarget, credentials, settings_);
  }

  GateSettings settings_;
};

TEST_F(CoreCall, TheCallersAccountOrTheGivenOne) {
  struct Case {
    CallCredentials given;
    const char* user;  // as the service saw it
  };
  // No credentials, then user and domain given apart, then the domain inside the user name with an
  // empty domain.
  const Case cases[] = {
      {{}, "LAB\\alice"},
      {{"operator", "Secret-2", "LAB"}, "LAB\\operator"},
      {{"LAB\\operator", "Secret-2", ""}, "LAB\\operator"},
  };
  auto core = service();
  for (const Case& c : cases) {
    const CallOutcome outcome = call(*core, c.given);
    EXPECT_EQ(outcome.result, 0) << c.user << ": " << outcome.failure;
    EXPECT_EQ(outcome.secret, "issued-key") << c.user;
    ASSERT_FALSE(core->calls().empty());
    // The last recorded call is the one just made, since each case adds one.
    const testing::CoreServiceCall seen = core->calls().back();
    EXPECT_EQ(seen.user, c.user);
    EXPECT_EQ(seen.target, kTarget);
  }
  const std::vector<std::string> head = core->calls().back().head;
  EXPECT_EQ(head[0],
            "POST /korvane/Quillary/Core/ssl/remotecontrol/RemoteControlService.asmx HTTP/1.1");
  EXPECT_EQ(head[1], "Host:" + core->serverName());
  // Each call is one connection: the whole handshake on it.
  EXPECT_EQ(core->connections(), 3u);
}

TEST_F(CoreCall, AWrongPasswordOrNoUserIsRefused) {
  auto core = service();
  const CallCredentials refused[] = {
      {"operator", "wrong", "LAB"}, {"mallory", "Secret-2", "LAB"}, {"", "Secret-2", "LAB"}};
  for (const CallCredentials& given : refused) {
    const CallOutcome outcome = call(*core, given);
    EXPECT_EQ(outcome.result, kCallFailed) << given.user;
    EXPECT_FALSE(outcome.answered) << given.user;
  }
  // A failed handshake never reaches the web method, so the service records nothing.
  EXPECT_TRUE(core->calls().empty());
}

TEST_F(CoreCall, ServersThatAnswerDifferently) {
  struct Case {
    const char* name;
    CoreServiceOptions options;
    int32_t result;
  };
  CoreServiceOptions chunked;
  chunked.chunked = true;
  CoreServiceOptions interim;
  interim.interimContinue = true;
  CoreServiceOptions closing;
  closing.closeAfterFirst401 = true;
  CoreServiceOptions refusing;
  refusing.result = 7;
  // A nonzero result with an empty secret still counts as answered.
  refusing.secret = "";
  CoreServiceOptions minus10;  // the service itself wants other credentials
  minus10.result = -10;
  const Case cases[] = {
      {"chunked", chunked, 0},
      {"100 Continue first", interim, 0},
      {"first refusal closes", closing, 0},
      {"the service refuses", refusing, 7},
      {"the service answers -10", minus10, -10},
  };
  for (const Case& c : cases) {
    auto core = service(c.options);
    const CallOutcome outcome = call(*core);
    EXPECT_EQ(outcome.result, c.result) << c.name << ": " << outcome.failure;
    EXPECT_TRUE(outcome.answered) << c.name;
    // The secret comes back exactly as the service sent it, empty included.
    EXPECT_EQ(outcome.secret, c.options.secret) << c.name;
  }
}

// Each ends the call with -10; the ones that would block end at the answer
// time-out, which is short here.
TEST_F(CoreCall, MisbehavingServersGiveMinus10) {
  const Misbehaviour cases[] = {
      Misbehaviour::kNoAnswer,     Misbehaviour::kStatus500,      Misbehaviour::kSecond401,
      Misbehaviour::kMalformedXml, Misbehaviour::kHostileXml,     Misbehaviour::kWrongCertificate,
      Misbehaviour::kSlowBytes,    Misbehaviour::kEndlessHeaders, Misbehaviour::kHugeBody,
      Misbehaviour::kHugeSecret,   Misbehaviour::kBadStatusLine,  Misbehaviour::kCutOff,
      Misbehaviour::kNoNtlm,
  };
  for (Misbehaviour misbehaviour : cases) {
    CoreServiceOptions options;
    options.misbehaviour = misbehaviour;
    auto core = service(options);
    settings_.answerTimeout = 1500ms;
    const CallOutcome outcome = call(*core, {"operator", "Secret-2", "LAB"});
    // Even a status 500 or malformed XML leaves answered false, and failure always names a reason.
    EXPECT_EQ(outcome.result, kCallFailed) << testing::misbehaviourName(misbehaviour);
    EXPECT_FALSE(outcome.answered) << testing::misbehaviourName(misbehaviour);
    EXPECT_FALSE(outcome.failure.empty()) << testing::misbehaviourName(misbehaviour);
  }
}

TEST_F(CoreCall, NoServerOrNoHost) {
  auto core = service();
  const uint16_t port = core->port();
  // The freed port refuses the connection, the .invalid name cannot resolve, and the space in "bad
  // name" fails endpointFor.
  core.reset();  // nothing listens there any more
  // Bounds the connect, for the case where the closed port does not refuse at once.
  settings_.connectTimeout = 2000ms;
  const std::string names[] = {"127.0.0.1:" + std::to_string(port), "no-such-host.invalid",
                               "bad name"};
  for (const std::string& name : names) {
    const CallOutcome outcome = callCoreService(name, kTarget, {}, settings_);
    EXPECT_EQ(outcome.result, kCallFailed) << name;
    EXPECT_FALSE(outcome.failure.empty()) << name;
  }
}

TEST_F(CoreCall, TheCertificateMustBeTrustedAndForTheHost) {
  struct Case {
    const char* name;
    std::vector<std::string> certificateNames;
    bool trustTheAuthority;
    std::string host;  // "" the address
    bool passes;
  };
  const Case cases[] = {
      {"trusted, for the address", {"127.0.0.1"}, true, "", true},
      {"trusted, for the name", {"localhost"}, true, "localhost", true},
      {"untrusted", {"localhost", "127.0.0.1"}, false, "", false},
      {"for another host", {"core.elsewhere.test"}, true, "", false},
      {"for another name", {"127.0.0.1", "core.elsewhere.test"}, true, "localhost", false},
  };
  for (const Case& c : cases) {
    CoreServiceOptions options;
    options.certificateNames = c.certificateNames;
    auto core = service(options);
    // Without the CA file only the system's authorities remain, and the test fails the
    // certificate.
    if (!c.trustTheAuthority) settings_.caFile.clear();
    // Host "localhost" with port 8443 gives "localhost:8443"; an empty host keeps the service's
    // own name, the address.
    const std::string server =
        c.host.empty() ? core->serverName() : c.host + ":" + std::to_string(core->port());
    const CallOutcome outcome = callCoreService(server, kTarget, {}, settings_);
    EXPECT_EQ(outcome.result, c.passes ? 0 : kCallFailed) << c.name << ": " << outcome.failure;
    if (!c.passes) {
      EXPECT_NE(outcome.failure.find("certificate"), std::string::npos) << outcome.failure;
      // A certificate failure stops the call before any request is sent.
      EXPECT_TRUE(core->calls().empty()) << c.name << ": nothing was sent";
    } else {
      ASSERT_FALSE(core->calls().empty()) << c.name;
      EXPECT_EQ(core->calls().back().sni, c.host)
          << c.name << ": a name goes as SNI, an address not";
    }
  }
}

TEST_F(CoreCall, OldProtocolsOnlyForServersTheAdministratorNames) {
  CoreServiceOptions options;
  // The service speaks at most TLS 1.1, so the default rule of TLS 1.2 or later refuses it.
  options.maxProtocol = TLS1_1_VERSION;
  auto core = service(options);
  EXPECT_EQ(call(*core).result, kCallFailed);
  // Matched against the host part of the server name, here the address 127.0.0.1.
  settings_.legacyTlsServers = {"127.0.0.1"};
  const CallOutcome outcome = call(*core);
  EXPECT_EQ(outcome.result, 0) << outcome.failure;
}

// The export as zellink calls it: the library loaded by name, settings from
// the registry, the target and the secret as wide strings.
TEST_F(CoreCall, TheExportReadsTheRegistryAndReturnsAWideSecret) {
  CoreServiceOptions options;
  // A UTF-8 é, to check the conversion to UTF-16 on the way out.
  options.secret = "cl\xc3\xa9-1";
  auto core = service(options);
  // Kept loaded for the life of the process, as zellink keeps it.
  static const modules::Library* library =
      new modules::Library(modules::Library::load(ZELGATE_DIRECTORY, "zelgate.dll"));
  ASSERT_TRUE(library->loaded()) << library->error();
  // The export's type comes from the API header's function pointer type, so a change of signature
  // fails to compile here.
  auto* start = library->function<std::remove_pointer_t<ZelStartRemoteControlFunction>>(
      ZEL_CORE_SERVICE_START);
  ASSERT_NE(start, nullptr);

  using registry::Hive;
  char16_t* target = texts::sysAllocString(u"127.0.0.9");
  char16_t* secret = nullptr;
  // Without the CA file the service is not trusted.
  registry::deleteValue(Hive::kLocalMachine, kSettingsKey, "CA File");
  // Empty credentials mean the caller's own account; the certificate fails first, and secret stays
  // null.
  EXPECT_EQ(start(core->serverName().c_str(), target, &secret, "", "", ""), -10);
  EXPECT_EQ(secret, nullptr);

  ASSERT_EQ(registry::writeText(Hive::kLocalMachine, kSettingsKey, "CA File", core->caFile()),
            registry::Status::kOk);
  EXPECT_EQ(start(core->serverName().c_str(), target, &secret, "operator", "Secret-2", "LAB"), 0);
  ASSERT_NE(secret, nullptr);
  EXPECT_EQ(std::u16string(secret, texts::sysStringLength(secret)), u"cl\u00e9-1");
  // The caller owns the returned string and frees it with sysFreeString.
  texts::sysFreeString(secret);
  secret = nullptr;
  EXPECT_EQ(core->calls().back().user, "LAB\\operator");

  // A null target returns -10 before any connection is made.
  EXPECT_EQ(start(core->serverName().c_str(), nullptr, &secret, "", "", ""), -10);
  texts::sysFreeString(target);
}

}  // namespace
}  // namespace zel::coreclient
