// An agent that wants the core server's session key refuses the console;
// zellink asks the core service through the real client library over HTTPS
// (NTLM with the caller's account, or with the account the operator gives
// when the service refuses that one), and the session is established with
// the issued key (security type 6, RC4 on the view link) through the real
// proxy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "coreclient/gate_settings.h"
#include "coreclient/tests/test_core_service.h"
#include "platform/registry/registry.h"
#include "refagent/reference_agent.h"
#include "tests/connect_test_support.h"
#include "transport/zellink.h"

namespace {

using zel::coreclient::testing::CoreServiceOptions;
using zel::coreclient::testing::TestCoreService;
using zel::registry::Hive;
using zel::testing::AgentHost;

constexpr const char* kKey = "key-from-the-core";

// A program of the build, started with `arguments`, its standard output
// read through a pipe (a read ends when the program does); killed at the end.
class Program {
 public:
  // `environment` adds "NAME=value" entries to the test's own.
  Program(const std::string& name, std::vector<std::string> arguments,
          std::vector<std::string> environment = {}) {
    const std::string path =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
    arguments.insert(arguments.begin(), path);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (char** entry = environ; *entry != nullptr; ++entry)
      environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
      pid_ = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    output_ = out[0];
  }
  ~Program() {
    if (pid_ != 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The next line of its output ("" at its end).
  std::string line() {
    std::string text;
    char c = 0;
    while (::read(output_, &c, 1) == 1 && c != '\n')
      text.push_back(c);
    return text;
  }
  // All the rest of its output, and its exit code.
  std::pair<std::string, int> finish() {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(output_, buffer, sizeof(buffer))) > 0)
      text.append(buffer, static_cast<size_t>(got));
    int status = 0;
    const bool ended = pid_ != 0 && ::waitpid(pid_, &status, 0) == pid_;
    pid_ = 0;
    return {text, ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }

 private:
  pid_t pid_ = 0;
  int output_ = -1;
};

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
    zel::testing::expectIssuedKeyOnTheViewLink(host, chat);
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

// The README's demo as programs: the test core service, an agent whose
// user refuses until the console comes back through the core service, and
// zelquery connecting a chat channel.
TEST_F(CoreServiceLive, TheDemoProgramsConnectWithTheIssuedKey) {
  const std::string caFile = ::testing::TempDir() + "zel-demo-ca-" + std::to_string(getpid());
  Program core("zelcoreservice", {"--secret", "demo-key", "--ca-out", caFile});
  const std::string server = core.line();
  ASSERT_NE(server.find("127.0.0.1:"), std::string::npos) << server;
  // An agent on 127.x.y.0 and a four-digit port (the address text takes a
  // port only in that form), tried until one is free.
  std::unique_ptr<Program> agent;
  std::string address;
  std::mt19937 random(static_cast<uint32_t>(getpid()));
  for (int attempt = 0; attempt < 20 && address.empty(); ++attempt) {
    const std::string host = "127." + std::to_string(100 + random() % 150) + "." +
                             std::to_string(1 + random() % 250) + ".0";
    const std::string port = std::to_string(2000 + random() % 7990);
    agent = std::make_unique<Program>(
        "zelagent", std::vector<std::string>{"--address", host, "--port", port, "--machine",
                                             "KEYED", "--security-type", "6", "--session-key",
                                             "demo-key", "--user-security", "1", "--permission",
                                             "2", "--permission-then", "33"});
    if (agent->line().rfind("zelagent: listening on", 0) == 0) address = host + ":" + port;
  }
  ASSERT_FALSE(address.empty()) << "no free address and port for the agent";
  ASSERT_EQ(zel::registry::writeText(Hive::kLocalMachine, zel::coreclient::kSettingsKey, "CA File",
                                     caFile),
            zel::registry::Status::kOk);
  ASSERT_EQ(zel::registry::writeText(Hive::kLocalMachine,
                                     "SOFTWARE\\Omrex\\Korvane\\Remote Control\\Container",
                                     "CoreServer", server),
            zel::registry::Status::kOk);
  zel::registry::deleteValue(Hive::kLocalMachine, "SOFTWARE\\Korvane\\Quillary", "CoreServer");
  // zelquery runs the NTLM mechanism through libzelgate.so; under the leak
  // checker it needs the mechanism's one-time allocations named, which the
  // library cannot do for the program that loads it.
  auto [output, code] = Program("zelquery", {address, "--channel", "1", "--connect"},
                                {"LSAN_OPTIONS=suppressions=" NTLM_LEAK_SUPPRESSIONS
                                 ":fast_unwind_on_malloc=0:print_suppressions=0"})
                            .finish();
  EXPECT_EQ(code, 0) << output;
  EXPECT_NE(output.find("security type  6 (encrypted)"), std::string::npos) << output;
  std::filesystem::remove(caFile);
}

}  // namespace
