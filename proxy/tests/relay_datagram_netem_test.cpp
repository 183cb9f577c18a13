// The datagram view link through the real proxy and the reference agent in a
// private network namespace whose loopback loses, delays and reorders
// datagrams in the kernel (netem), instead of the agent's own injection.
//
// The test program runs itself again under `unshare -rn` (a user and a
// network namespace of its own), brings the namespace's loopback up and puts
// netem on it; where the namespace or netem cannot be had (a container
// without user namespaces, a kernel without netem) the test is skipped and
// says why.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "proxy/tests/relay_datagram_fixture.h"

extern char** environ;

namespace zel::proxy::testing {
namespace {

using namespace std::chrono_literals;

// Set in the copy of the program that runs inside the namespace: the file
// that receives the reason when the namespace cannot be given its loss.
constexpr char kInsideVariable[] = "ZEL_NETEM_SKIP_FILE";

// Runs a program found on PATH; its exit status, or -1 when it did not run
// or did not exit normally.
int run(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RelayDatagramKernelLoss : public UdpRelayFixture {
 protected:
  void SetUp() override {
    if (std::getenv(kInsideVariable) == nullptr) return;  // the outer run
    RelayFixture::SetUp();
    if (HasFatalFailure()) return;
    agent_->datagramView().setRetransmitInterval(100ms);
  }
  void TearDown() override { clients_.clear(); }

  std::vector<std::unique_ptr<SessionClient>> clients_;
};

// Outside: runs this test again in its own namespace and reports its result.
// Inside: messages of random sizes both ways through the lossy loopback,
// every one intact and in order.
TEST_F(RelayDatagramKernelLoss, MessagesBothWaysArriveIntactAndInOrder) {
  const char* skipFile = std::getenv(kInsideVariable);
  if (skipFile == nullptr) {
    if (run({"unshare", "-rn", "true"}) != 0) {
      GTEST_SKIP() << "no user and network namespace can be made here (unshare -rn failed)";
    }
    const std::filesystem::path reason =
        std::filesystem::path(::testing::TempDir()) / ("zel-netem-" + std::to_string(getpid()));
    std::filesystem::remove(reason);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const int status =
        run({"env", std::string(kInsideVariable) + "=" + reason.string(), "unshare", "-rn", self,
             "--gtest_filter=RelayDatagramKernelLoss.MessagesBothWaysArriveIntactAndInOrder"});
    if (std::filesystem::exists(reason)) {
      std::ifstream in(reason);
      std::string why((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::filesystem::remove(reason);
      GTEST_SKIP() << why;
    }
    EXPECT_EQ(status, 0) << "the run inside the namespace failed (its output is above)";
    return;
  }

  // Inside the namespace: the loopback up and lossy before anything binds.
  if (run({"ip", "link", "set", "lo", "up"}) != 0 ||
      run({"tc", "qdisc", "add", "dev", "lo", "root", "netem", "loss", "5%", "delay", "5ms",
           "reorder", "10%"}) != 0) {
    std::ofstream(skipFile) << "the kernel's netem cannot be put on the namespace's loopback "
                               "(ip or tc failed, or the kernel has no netem)";
    GTEST_SKIP();
  }
  ASSERT_NO_FATAL_FAILURE(RelayFixture::SetUp());
  agent_->datagramView().setRetransmitInterval(100ms);

  constexpr int kMessages = 300;
  std::unique_ptr<SessionClient> up = openBound(1);
  std::unique_ptr<SessionClient> down = openBound(2);
  ASSERT_TRUE(up && down);
  std::mt19937 random(20261213u);
  std::vector<size_t> sizes(kMessages);
  for (size_t& size : sizes)
    size = std::uniform_int_distribution<size_t>(1, 2000)(random);

  std::atomic<int> upReceived{0};
  std::atomic<int> upWrong{0};
  agent_->view().setRecording(false);
  agent_->view().setChannelService(
      1, [&](const refagent::ViewMessage& m, refagent::AgentViewLink&) {
        const int index = upReceived.load();
        if (index >= kMessages || m.body != toolFrame(1, numberedPayload(index, sizes[index])))
          upWrong.fetch_add(1);
        upReceived.fetch_add(1);
      });
  ASSERT_EQ(up->send(toolFrame(1, numberedPayload(0, sizes[0]))), 0);
  std::thread agentSender([&] {
    for (int i = 0; i < kMessages; ++i) {
      if (!agent_->view().sendToChannel(2, numberedPayload(i, sizes[i]))) return;
    }
  });
  for (int i = 1; i < kMessages; ++i) {
    if (up->send(toolFrame(1, numberedPayload(i, sizes[i]))) != 0) {
      ADD_FAILURE() << "message " << i << " to the agent was not sent";
      break;
    }
  }
  for (int i = 0; i < kMessages; ++i) {
    SessionClient::Received got = down->receive(60000);
    if (got.body != routedBody(2, numberedPayload(i, sizes[i]))) {
      ADD_FAILURE() << "message " << i << " to the console: length " << got.length;
      break;
    }
  }
  agentSender.join();
  EXPECT_TRUE(agent_->view().waitFor(
      [&](const refagent::ViewCounters&) { return upReceived.load() >= kMessages; }, 60s));
  EXPECT_EQ(upWrong.load(), 0);
  for (int channel : {1, 2})
    global_.close(channel, agentAddress());
}

}  // namespace
}  // namespace zel::proxy::testing
