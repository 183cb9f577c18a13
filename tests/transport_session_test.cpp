// zellink against the real proxy and reference agents on 127/8 addresses
// (127.0.0.1 only where the local-machine rule is tested). The proxy runs in
// this test's own kernel-object namespace with a short idle time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/diagnostics.h"
#include "platform/kernel/event.h"
#include "platform/kernel/process.h"
#include "platform/kernel/section.h"
#include "platform/kernel/wait.h"
#include "refagent/reference_agent.h"
#include "shared/agent_requests.h"
#include "shared/global_area.h"
#include "shared/object_names.h"
#include "shared/request_codes.h"
#include "tests/connect_test_support.h"
#include "tests/support/namespace_processes.h"
#include "transport/zellink.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using zel::refagent::AgentOptions;
using zel::refagent::ReferenceAgent;

// The proxy of this namespace exits this soon after its last session.
constexpr const char* kIdleExitMs = "1500";

// A second tool process (transport_test_child) with piped input and output.
class Child {
 public:
  explicit Child(const std::vector<std::string>& arguments) {
    const std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "transport_test_child")
            .string();
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  std::optional<std::string> line(int timeoutMs = 60000) {
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string text = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return text;
      }
      pollfd p{output_, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
      char chunk[256];
      const ssize_t n = read(output_, chunk, sizeof(chunk));
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  void say(const std::string& text) {
    const std::string withEnd = text + "\n";
    (void)!write(input_, withEnd.data(), withEnd.size());
  }
  // Waits until the child has ended by itself; its exit status, or -1.
  int waitForExit() {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Kills the child and waits until it is gone.
  void killNow() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffer_;
};

// The process id the global area names, 0 when there is none.
uint32_t proxyPid() {
  const zel::kernel::Handle section = zel::kernel::open_section(zel::shared::kGlobalAreaName);
  if (section == zel::kernel::kNullHandle) return 0;
  uint32_t pid = 0;
  if (void* view = zel::kernel::map_view(section)) {
    pid = static_cast<const zel::shared::GlobalArea*>(view)->proxyProcessId;
    zel::kernel::unmap_view(view);
  }
  zel::kernel::close_handle(section);
  return pid;
}

// Waits (generously) until the proxy process `pid` has ended.
bool proxyEnded(uint32_t pid, uint32_t timeoutMs = 60000) {
  if (pid == 0) return true;
  const zel::kernel::Handle process = zel::kernel::open_process(pid);
  if (process == zel::kernel::kNullHandle) return true;
  const bool ended =
      zel::kernel::wait_one(process, timeoutMs).status == zel::kernel::WaitStatus::kSignalled;
  zel::kernel::close_handle(process);
  return ended;
}

// Waits (generously) until the global area shows what `shows` looks for.
bool globalAreaShows(const std::function<bool(const volatile zel::shared::GlobalArea&)>& shows) {
  const zel::kernel::Handle section = zel::kernel::open_section(zel::shared::kGlobalAreaName);
  if (section == zel::kernel::kNullHandle) return false;
  const auto* area =
      static_cast<const volatile zel::shared::GlobalArea*>(zel::kernel::map_view(section));
  bool seen = false;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (area != nullptr && !seen && std::chrono::steady_clock::now() < deadline) {
    seen = shows(*area);
    if (!seen) std::this_thread::sleep_for(5ms);
  }
  if (area != nullptr) zel::kernel::unmap_view(const_cast<zel::shared::GlobalArea*>(area));
  zel::kernel::close_handle(section);
  return seen;
}

// Waits (generously) until this process has written an open request for
// `channel` into the global area.
bool openRequestWritten(int32_t channel) {
  return globalAreaShows([channel](const volatile zel::shared::GlobalArea& area) {
    return area.data.open.processId == zel::kernel::current_process_id() &&
           area.data.open.channel == channel;
  });
}

// The views of a global area that this process has mapped now.
int globalAreaViews() {
  const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t size = (zel::shared::kGlobalAreaSize + page - 1) / page * page;
  std::ifstream maps("/proc/self/maps");
  int views = 0;
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long long begin = 0;
    unsigned long long end = 0;
    char permissions[5] = {};
    if (std::sscanf(line.c_str(), "%llx-%llx %4s", &begin, &end, permissions) == 3 &&
        end - begin == size && permissions[3] == 's') {
      ++views;
    }
  }
  return views;
}

// Waits (generously) until `condition` holds.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

void killProxy() {
  const uint32_t pid = proxyPid();
  ASSERT_NE(pid, 0u);
  kill(static_cast<pid_t>(pid), SIGKILL);
  ASSERT_TRUE(proxyEnded(pid));
}

// Where a test's agent listens. Addresses are found at run time, so that the
// same test run from another checkout at the same time never meets them.
enum class AgentAddress {
  kDotted,  // 127.a.b.c with c > 0 on 1761, the only port such a text reaches
  kNamed,   // 127.a.b.0 on a four-digit port, reached as "127.a.b.0:port"
  kLocal,   // 127.0.0.1 on a four-digit port, reached as "localhost:port"
};

class TransportSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("ZEL_RELAY_IDLE_EXIT_MS", kIdleExitMs, 1); }

  // A dotted address of this machine other than 127.0.0.1 and outside the
  // 127.77/16 that other tests use for addresses where nobody listens.
  std::string freeDottedAddress() {
    std::uniform_int_distribution<int> first(10, 76);
    std::uniform_int_distribution<int> other(1, 254);
    return "127." + std::to_string(first(random_)) + "." + std::to_string(other(random_)) + "." +
           std::to_string(other(random_));
  }

  // Starts an agent on an address of the given form that nobody else uses.
  ReferenceAgent& agent(AgentAddress form = AgentAddress::kDotted,
                        const zel::refagent::AgentProfile& profile = {}) {
    std::uniform_int_distribution<int> port(2000, 9990);
    std::string error;
    for (int attempt = 0; attempt < 50; ++attempt) {
      AgentOptions options;
      options.profile = profile;
      options.address =
          form == AgentAddress::kLocal ? std::string("127.0.0.1") : freeDottedAddress();
      options.port = form == AgentAddress::kDotted ? 1761 : static_cast<uint16_t>(port(random_));
      if (form == AgentAddress::kNamed) {
        options.address = options.address.substr(0, options.address.rfind('.')) + ".0";
      }
      auto candidate = std::make_unique<ReferenceAgent>(options);
      if (candidate->start(&error)) {
        agents_.push_back(std::move(candidate));
        return *agents_.back();
      }
    }
    ADD_FAILURE() << "no free address for an agent: " << error;
    throw std::runtime_error("no agent");
  }

  ClientHandle open(const std::string& address, int32_t channel, int32_t expectedCode = 0) {
    int32_t code = 99;
    ClientHandle handle = GetClientHandleEx(address.c_str(), channel, 0, &code);
    EXPECT_EQ(code, expectedCode) << address << " channel " << channel;
    EXPECT_EQ(handle != nullptr, expectedCode == 0) << address;
    return handle;
  }

  std::mt19937 random_{std::random_device{}() ^ static_cast<uint32_t>(getpid())};
  std::vector<std::unique_ptr<ReferenceAgent>> agents_;
};

TEST_F(TransportSession, OpensTheFirstItemOfAListThatParses) {
  const std::string address = agent().address();
  ClientHandle handle = open("1.2.3.256;;" + address, ZEL_CHANNEL_CHAT);
  char text[32];
  EXPECT_EQ(GetClientAddrString(handle, text, sizeof(text)), 1);
  EXPECT_EQ(text, address);
  EXPECT_EQ(GetClientProtocolType(handle), ZEL_PROTOCOL_TCP);
  ZelSessionInfoRecord info{};
  EXPECT_EQ(GetSessionInfo(handle, &info), 1);
  EXPECT_EQ(info.interfaceVersion, 1);
  CloseClientHandle(handle);
  // A handle that was closed is unknown from then on.
  EXPECT_EQ(GetClientAddrString(handle, text, sizeof(text)), 0);
}

TEST_F(TransportSession, PortsFollowTheAddressForm) {
  ReferenceAgent& dotted = agent(AgentAddress::kDotted);
  ReferenceAgent& named = agent(AgentAddress::kNamed);
  const std::string port = ":" + std::to_string(named.port());
  // Four parts with a non-zero last one: the port suffix is not honoured.
  ClientHandle first = open(dotted.address() + port, ZEL_CHANNEL_CHAT);
  EXPECT_TRUE(dotted.waitFor([](const auto& c) { return c.connections >= 1; }, 30s));
  // A last part of 0 goes the host-name way, which honours the port.
  ClientHandle second = open(named.address() + port, ZEL_CHANNEL_CHAT);
  EXPECT_TRUE(named.waitFor([](const auto& c) { return c.connections >= 1; }, 30s));
  open(dotted.address() + ":80", ZEL_CHANNEL_CHAT, ZEL_ERR_BAD_ADDRESS);
  open("127.77.0.256", ZEL_CHANNEL_CHAT, ZEL_ERR_BAD_ADDRESS);
  CloseClientHandle(second);
  CloseClientHandle(first);
}

TEST_F(TransportSession, TheLocalMachineIsOnlyReachedOnChannelFive) {
  const std::string local = "localhost:" + std::to_string(agent(AgentAddress::kLocal).port());
  open("127.0.0.1", ZEL_CHANNEL_REMOTE_CONTROL, ZEL_ERR_LOCAL_MACHINE);
  open(local, ZEL_CHANNEL_SESSION_INFO, ZEL_ERR_LOCAL_MACHINE);
  ClientHandle reserved = open(local, ZEL_CHANNEL_RESERVED);
  CloseClientHandle(reserved);
}

TEST_F(TransportSession, NoTcpAgentAtTheAddressGivesAUdpSession) {
  // Nothing is sent to find out whether a UDP agent answers; the first
  // exchange does.
  ClientHandle handle = open(freeDottedAddress(), ZEL_CHANNEL_CHAT);
  EXPECT_EQ(GetClientProtocolType(handle), ZEL_PROTOCOL_UDP);
  CloseClientHandle(handle);
}

TEST_F(TransportSession, AChannelHeldByAnotherProcessIsFreedWhenItExits) {
  const std::string address = agent().address();
  Child holder({"open", address, "1"});
  ASSERT_EQ(holder.line(), "open 0");
  open(address, ZEL_CHANNEL_CHAT, ZEL_ERR_CHANNEL_HELD);
  ClientHandle other = open(address, ZEL_CHANNEL_REBOOT);
  holder.killNow();
  ClientHandle chat = open(address, ZEL_CHANNEL_CHAT);
  CloseClientHandle(chat);
  CloseClientHandle(other);
}

TEST_F(TransportSession, OnlyTheLastCloseOfASessionPulsesTheDisconnectEvent) {
  const std::string address = agent().address();
  ClientHandle view = open(address, ZEL_CHANNEL_REMOTE_CONTROL);
  ClientHandle chat = open(address, ZEL_CHANNEL_CHAT);
  const zel::kernel::Handle event = zel::kernel::create_event(
      zel::kernel::EventReset::kManual, false, zel::shared::kDisconnectedEventName);
  // A watcher waits `watchMs` for the pulse; a pulse ends its wait at once.
  auto closeWhileWatched = [&](ClientHandle handle, const char* watchMs) {
    Child watcher({"watch", watchMs});
    EXPECT_EQ(watcher.line(), "watching");
    // The watcher is registered once the event counts a waiter.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (zel::kernel::event_waiter_count(event) < 1 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(zel::kernel::event_waiter_count(event), 1);
    CloseClientHandle(handle);
    return watcher.line().value_or("no answer");
  };
  EXPECT_EQ(closeWhileWatched(chat, "3000"), "quiet");
  EXPECT_EQ(closeWhileWatched(view, "60000"), "pulsed");
  zel::kernel::close_handle(event);
}

TEST_F(TransportSession, EnumerationListsOnlyNegotiatedSessions) {
  const std::string address = agent().address();
  EXPECT_EQ(EnumConnectedClients(nullptr, 0), 0);
  ClientHandle handle = open(address, ZEL_CHANNEL_CHAT);
  ZelClientListRecord records[2];
  std::memset(records, 0x5A, sizeof(records));
  EXPECT_EQ(EnumConnectedClients(nullptr, 0), 0);
  EXPECT_EQ(EnumConnectedClients(records, 0), 0);
  EXPECT_EQ(records[0].address[0], 0x5A) << "nothing written";
  uint8_t info[sizeof(ZelClientInfoRecord)] = {};
  const uint16_t wanted = sizeof(info);
  std::memcpy(info, &wanted, sizeof(wanted));
  EXPECT_EQ(GetClientInformation(address.c_str(), info), 0);
  CloseClientHandle(handle);
}

TEST_F(TransportSession, EnumerationCountsFillsAndRefusesAShortArray) {
  zel::refagent::AgentProfile named;
  named.machineName = "First-Box";
  named.userName = "ann";
  const std::string one = agent(AgentAddress::kDotted, named).address();
  const std::string two = agent().address();
  ClientHandle first = open(one, ZEL_CHANNEL_CHAT);
  ClientHandle second = open(two, ZEL_CHANNEL_SESSION_INFO);
  ClientHandle third = open(two, ZEL_CHANNEL_REBOOT);
  ASSERT_EQ(ConnectToClient(first, nullptr, 1), 0);
  ASSERT_EQ(ConnectToClient(second, nullptr, 1), 0);

  EXPECT_EQ(EnumConnectedClients(nullptr, 0), 2);
  ZelClientListRecord records[3];
  std::memset(records, 0x5A, sizeof(records));
  EXPECT_EQ(EnumConnectedClients(records, 1), -2);
  EXPECT_EQ(static_cast<uint8_t>(records[0].address[0]), 0x5A) << "nothing written";
  ASSERT_EQ(EnumConnectedClients(records, 3), 0);
  EXPECT_EQ(records[0].address, one);
  EXPECT_STREQ(records[0].machineName, "first-box");
  EXPECT_STREQ(records[0].userName, "ann");
  EXPECT_EQ(records[0].openChannels, 1u << ZEL_CHANNEL_CHAT);
  EXPECT_EQ(records[1].address, two);
  EXPECT_EQ(records[1].openChannels, (1u << ZEL_CHANNEL_SESSION_INFO) | (1u << ZEL_CHANNEL_REBOOT));
  EXPECT_EQ(static_cast<uint8_t>(records[2].address[0]), 0x5A) << "only the count is written";
  CloseClientHandle(third);
  CloseClientHandle(second);
  CloseClientHandle(first);
}

TEST_F(TransportSession, TransactionsKeepToTheCallersLimits) {
  ReferenceAgent& peer = agent();
  ClientHandle handle = open(peer.address(), ZEL_CHANNEL_CHAT);
  const std::vector<uint8_t> query = zel::shared::encodeAgentQuery();
  std::vector<uint8_t> buffer(8192, 0xEE);
  std::copy(query.begin(), query.end(), buffer.begin());
  const int32_t length =
      MakeRequestToUser(handle, buffer.data(), static_cast<int32_t>(query.size()),
                        static_cast<int32_t>(buffer.size()), 30000);
  ASSERT_GT(length, 0);
  const auto reply = zel::shared::decodeAgentQueryReply(
      std::span<const uint8_t>(buffer.data(), static_cast<size_t>(length)));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->version, peer.profile().version);

  // A reply above the limit is refused and nothing of it is written.
  std::vector<uint8_t> small(query.size() + 16, 0xEE);
  std::copy(query.begin(), query.end(), small.begin());
  const std::vector<uint8_t> before = small;
  EXPECT_EQ(MakeRequestToUser(handle, small.data(), static_cast<int32_t>(query.size()), 4, 30000),
            0);
  EXPECT_EQ(small, before);
  // Request lengths outside 1..8,192 never reach the area.
  std::vector<uint8_t> big(8193, 0);
  EXPECT_EQ(MakeRequestToUser(handle, big.data(), 8193, 8193, 1000), 0);
  EXPECT_EQ(MakeRequestToUser(handle, big.data(), 0, 8193, 1000), 0);
  EXPECT_EQ(MakeRequestToUser(handle, nullptr, 10, 10, 1000), 0);
  CloseClientHandle(handle);
}

TEST_F(TransportSession, CancelEndsAWaitingTransaction) {
  ReferenceAgent& peer = agent();
  zel::refagent::ReplyPlan silent;
  silent.mode = zel::refagent::ReplyMode::Silent;
  peer.setReplyPlan(zel::refagent::RequestKind::Query, silent);
  ClientHandle handle = open(peer.address(), ZEL_CHANNEL_CHAT);
  auto waiting = std::async(std::launch::async, [handle] {
    const std::vector<uint8_t> query = zel::shared::encodeAgentQuery();
    std::vector<uint8_t> buffer(512);
    std::copy(query.begin(), query.end(), buffer.begin());
    return MakeRequestToUser(handle, buffer.data(), static_cast<int32_t>(query.size()),
                             static_cast<int32_t>(buffer.size()), 120000);
  });
  ASSERT_TRUE(peer.waitFor([](const auto& c) { return c.queries >= 1; }, 30s));
  ASSERT_TRUE(zel::testing::cancelUntilReady(
      waiting, [&] { EXPECT_EQ(CancelTNMPRequestEx(peer.address().c_str()), 1); }));
  EXPECT_EQ(waiting.get(), 0);
  CloseClientHandle(handle);
}

TEST_F(TransportSession, AnExchangeAfterACancelledOneGetsItsOwnAnswer) {
  ReferenceAgent& peer = agent();
  zel::refagent::ReplyPlan held;
  held.mode = zel::refagent::ReplyMode::Held;
  peer.setReplyPlan(zel::refagent::RequestKind::Query, held);
  ClientHandle handle = open(peer.address(), ZEL_CHANNEL_CHAT);
  auto exchange = [handle](std::vector<uint8_t> request) {
    std::vector<uint8_t> buffer(512);
    std::copy(request.begin(), request.end(), buffer.begin());
    const int32_t length =
        MakeRequestToUser(handle, buffer.data(), static_cast<int32_t>(request.size()),
                          static_cast<int32_t>(buffer.size()), 60000);
    buffer.resize(static_cast<size_t>(std::max(length, 0)));
    return buffer;
  };
  auto cancelled = std::async(std::launch::async, exchange, zel::shared::encodeAgentQuery());
  ASSERT_TRUE(peer.waitFor([](const auto& c) { return c.queries >= 1; }, 30s));
  ASSERT_TRUE(zel::testing::cancelUntilReady(cancelled, [handle] { CancelTNMPRequest(handle); }));
  EXPECT_TRUE(cancelled.get().empty());
  // The proxy still waits for the query's answer; the next exchange must not
  // take it for its own, nor have its request overwritten by it.
  auto next =
      std::async(std::launch::async, exchange, std::vector<uint8_t>{0x09, 0x00, 0x12, 0x34});
  peer.releaseHeld();
  EXPECT_EQ(next.get(), (std::vector<uint8_t>{0x89, 0x00, 0xFF, 0xFF}));
  const auto counters = peer.counters();
  EXPECT_EQ(counters.queries, 1u);
  EXPECT_EQ(counters.otherRequests, 1u);
  CloseClientHandle(handle);
}

TEST_F(TransportSession, AWakeEndsOneReceiveWaitWithNothing) {
  ClientHandle view = open(agent().address(), ZEL_CHANNEL_REMOTE_CONTROL);
  char buffer[256];
  // A wake given before the wait ends that wait at once; two wakes are one.
  ASSERT_EQ(WakeRecvBuffer(view), 1);
  ASSERT_EQ(WakeRecvBuffer(view), 1);
  EXPECT_EQ(RecvBuffer(view, buffer, sizeof(buffer), 120000), 0);
  auto receiving = std::async(std::launch::async, [view] {
    char into[256];
    return RecvBuffer(view, into, sizeof(into), 120000);
  });
  // Whether the receiver has reached its wait yet or not, one wake ends it.
  EXPECT_EQ(WakeRecvBuffer(view), 1);
  ASSERT_EQ(receiving.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(receiving.get(), 0);
  CloseClientHandle(view);
  EXPECT_EQ(WakeRecvBuffer(view), 0) << "a closed handle is not woken";
}

TEST_F(TransportSession, ADyingProxyEndsReceiveAndTransactionWaits) {
  ReferenceAgent& peer = agent();
  const std::string address = peer.address();
  zel::refagent::ReplyPlan silent;
  silent.mode = zel::refagent::ReplyMode::Silent;
  peer.setReplyPlan(zel::refagent::RequestKind::Query, silent);
  ClientHandle view = open(address, ZEL_CHANNEL_REMOTE_CONTROL);
  ClientHandle chat = open(address, ZEL_CHANNEL_CHAT);
  auto receiving = std::async(std::launch::async, [view] {
    char buffer[256];
    return RecvBuffer(view, buffer, sizeof(buffer), 120000);
  });
  auto transacting = std::async(std::launch::async, [chat] {
    const std::vector<uint8_t> query = zel::shared::encodeAgentQuery();
    std::vector<uint8_t> buffer(512);
    std::copy(query.begin(), query.end(), buffer.begin());
    return MakeRequestToUser(chat, buffer.data(), static_cast<int32_t>(query.size()),
                             static_cast<int32_t>(buffer.size()), 120000);
  });
  ASSERT_TRUE(peer.waitFor([](const auto& c) { return c.queries >= 1; }, 30s));
  const uint32_t before = proxyPid();
  killProxy();
  ASSERT_EQ(receiving.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(receiving.get(), -1);
  ASSERT_EQ(transacting.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(transacting.get(), 0);
  // The next open notices the dead proxy, drops the old handles and starts a new one.
  ClientHandle again = open(address, ZEL_CHANNEL_CHAT);
  EXPECT_NE(proxyPid(), before);
  EXPECT_EQ(GetClientAddrString(view, nullptr, 0), 0) << "old handles are gone";
  CloseClientHandle(again);
}

TEST_F(TransportSession, AnOpenOutlivesAProxyThatEndsUnderIt) {
  const std::string address = agent().address();
  ClientHandle first = open(address, ZEL_CHANNEL_CHAT);
  const uint32_t pid = proxyPid();
  ASSERT_NE(pid, 0u);
  // The proxy stands still, an open writes its request, and the proxy ends
  // without answering (as one at the end of its idle time does).
  kill(static_cast<pid_t>(pid), SIGSTOP);
  auto opening = std::async(std::launch::async, [&] {
    int32_t code = 99;
    ClientHandle handle = GetClientHandleEx(address.c_str(), ZEL_CHANNEL_REBOOT, 0, &code);
    return std::make_pair(handle, code);
  });
  EXPECT_TRUE(openRequestWritten(ZEL_CHANNEL_REBOOT));
  kill(static_cast<pid_t>(pid), SIGKILL);
  ASSERT_TRUE(proxyEnded(pid));
  ASSERT_EQ(opening.wait_for(60s), std::future_status::ready);
  const auto [handle, code] = opening.get();
  EXPECT_EQ(code, 0);
  EXPECT_NE(handle, nullptr);
  EXPECT_NE(proxyPid(), pid);
  EXPECT_EQ(GetClientAddrString(first, nullptr, 0), 0) << "the old proxy's handles are gone";
  CloseClientHandle(handle);
}

TEST_F(TransportSession, TheIdleProxyExitsAndIsStartedAgain) {
  const std::string address = agent().address();
  CloseClientHandle(open(address, ZEL_CHANNEL_CHAT));
  const uint32_t first = proxyPid();
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(proxyEnded(first));
  ClientHandle handle = open(address, ZEL_CHANNEL_CHAT);
  EXPECT_NE(proxyPid(), first);
  CloseClientHandle(handle);
}

TEST_F(TransportSession, TwoProcessesNeedingTheProxyStartExactlyOne) {
  const std::string address = agent().address();
  ASSERT_TRUE(proxyEnded(proxyPid()));
  ASSERT_TRUE(zel::testing::proxiesOfThisNamespace().empty());
  Child first({"open", address, "0"});
  Child second({"open", address, "1"});
  EXPECT_EQ(first.line(), "open 0");
  EXPECT_EQ(second.line(), "open 0");
  EXPECT_EQ(zel::testing::proxiesOfThisNamespace().size(), 1u);
  first.say("close");
  second.say("close");
  EXPECT_EQ(first.line(), "closed");
  EXPECT_EQ(second.line(), "closed");
}

TEST_F(TransportSession, LogEntriesComeBackInOrder) {
  ClientHandle handle = open(agent().address(), ZEL_CHANNEL_SESSION_INFO);
  EXPECT_EQ(LogClientMessage(handle, ZEL_MESSAGE_WARNING, "first %d", 1), 1);
  EXPECT_EQ(LogClientMessage(handle, ZEL_MESSAGE_ERROR, "%s", std::string(300, 'x').c_str()), 1);
  std::vector<std::string> texts;
  char text[64];
  uint32_t tick = 0;
  uint32_t flags = 0;
  int32_t remaining = 0;
  while ((remaining = ReadLogMessage(handle, &tick, &flags, text, sizeof(text))) >= 0) {
    texts.push_back(text);
    ASSERT_LT(texts.size(), 100u);
  }
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2], "first 1");
  EXPECT_EQ(texts.back(), std::string(63, 'x')) << "cut to the buffer, terminated";
  CloseClientHandle(handle);
}

}  // namespace

// A call still running on another thread when the process's last handle is
// closed: the close ends it with a failure, the areas it uses stay mapped
// until it has returned, and the next open maps the global area again while
// it may still be running.
TEST_F(TransportSession, ClosingTheLastHandleEndsTheCallsStillOnIt) {
  struct LongCall {
    const char* name;
    int32_t channel;
    std::function<int32_t(ClientHandle)> call;
    std::function<bool(int32_t)> failed;
  };
  auto nonzero = [](int32_t result) { return result != 0; };
  auto heldQuery = [](ClientHandle handle) {
    const std::vector<uint8_t> query = zel::shared::encodeAgentQuery();
    std::vector<uint8_t> buffer(512);
    std::copy(query.begin(), query.end(), buffer.begin());
    return MakeRequestToUser(handle, buffer.data(), static_cast<int32_t>(query.size()),
                             static_cast<int32_t>(buffer.size()), 120000);
  };
  const std::vector<LongCall> calls{
      {"a connect the agent holds", ZEL_CHANNEL_CHAT,
       [](ClientHandle handle) { return ConnectToClient(handle, 0, 1); }, nonzero},
      {"an exchange the agent holds", ZEL_CHANNEL_CHAT, heldQuery,
       [](int32_t length) { return length == 0; }},
      {"a receive wait", ZEL_CHANNEL_REMOTE_CONTROL,
       [](ClientHandle handle) {
         char buffer[256];
         return RecvBuffer(handle, buffer, sizeof(buffer), 120000);
       },
       [](int32_t result) { return result == -1; }},
  };
  for (const LongCall& c : calls) {
    SCOPED_TRACE(c.name);
    ReferenceAgent& peer = agent();
    zel::refagent::ReplyPlan held;
    held.mode = zel::refagent::ReplyMode::Held;
    peer.setReplyPlan(zel::refagent::RequestKind::Query, held);
    ClientHandle handle = open(peer.address(), c.channel);
    ASSERT_NE(handle, nullptr);
    auto running = std::async(std::launch::async, c.call, handle);
    if (c.channel == ZEL_CHANNEL_CHAT) {
      ASSERT_TRUE(peer.waitFor([](const auto& n) { return n.queries >= 1; }, 30s));
    }
    CloseClientHandle(handle);
    // The proxy is looked for afresh and its area mapped again.
    ReferenceAgent& next = agent();
    ClientHandle again = open(next.address(), ZEL_CHANNEL_CHAT);
    ASSERT_EQ(running.wait_for(60s), std::future_status::ready);
    const int32_t result = running.get();
    EXPECT_TRUE(c.failed(result)) << result;
    EXPECT_EQ(GetClientAddrString(handle, nullptr, 0), 0) << "the closed handle is gone";
    char text[64] = {};
    EXPECT_GT(GetClientAddrString(again, text, sizeof(text)), 0) << "the new handle works";
    CloseClientHandle(again);
    peer.releaseHeld();
  }
}

// Several threads close handles while other threads are inside requests
// through the same areas. The proxy is held stopped for a round, so that
// every request of the round waits inside its area: session requests on the
// handles being closed, a global request, the closes' own requests, and an
// open after a session's last close, which looks for the proxy afresh and
// maps the global area again while the old view is still in use. Then the
// proxy goes on: every call returns with an answer or a failure, none reads
// an area that was unmapped under it, and the new handle works.
TEST_F(TransportSession, HandlesClosedOnSeveralThreadsWhileOthersAreInsideRequests) {
  // Two channels of one session, and sessions whose only channel closes.
  const std::string shared = agent().address();
  const std::vector<std::pair<std::string, int32_t>> channels{
      {shared, ZEL_CHANNEL_CHAT},
      {shared, ZEL_CHANNEL_REBOOT},
      {agent().address(), ZEL_CHANNEL_FILE_TRANSFER},
      {agent().address(), ZEL_CHANNEL_REMOTE_EXECUTE}};
  const std::string& address = channels.back().first;
  // Lets a stopped proxy go on, whatever ends the round.
  struct Stopped {
    pid_t pid;
    explicit Stopped(pid_t stopped) : pid(stopped) { kill(pid, SIGSTOP); }
    ~Stopped() { kill(pid, SIGCONT); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;
  };
  constexpr int kRounds = 6;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    std::vector<ClientHandle> handles;
    for (const auto& [where, channel] : channels)
      handles.push_back(open(where, channel));
    ASSERT_EQ(std::count(handles.begin(), handles.end(), nullptr), 0);
    std::vector<std::future<int32_t>> inside;
    std::vector<std::future<void>> closes;
    std::future<ClientHandle> reopened;
    {
      const uint32_t pid = proxyPid();
      ASSERT_NE(pid, 0u);
      const Stopped proxy(static_cast<pid_t>(pid));
      for (ClientHandle handle : handles) {
        inside.push_back(std::async(std::launch::async, [handle] {
          ZelSessionInfoRecord info{};
          return GetSessionInfo(handle, &info);
        }));
        inside.push_back(std::async(std::launch::async, [handle] {
          const char message[] = {11, 8, 0, 1, 'p', 'i', 'n', 'g'};
          return SendBuffer(handle, message, sizeof(message));
        }));
      }
      inside.push_back(std::async(std::launch::async, [] {
        std::vector<ZelClientListRecord> records(8);
        return EnumConnectedClients(records.data(), static_cast<int32_t>(records.size())) >= 0 ? 1
                                                                                               : 0;
      }));
      ASSERT_TRUE(globalAreaShows([](const volatile zel::shared::GlobalArea& area) {
        return area.code == zel::shared::global_request::kEnumerate;
      })) << "a global request waits inside the area";
      ASSERT_EQ(globalAreaViews(), 1);
      for (ClientHandle handle : handles)
        closes.push_back(std::async(std::launch::async, [handle] { CloseClientHandle(handle); }));
      ASSERT_TRUE(eventually([&handles] {
        return std::all_of(handles.begin(), handles.end(),
                           [](ClientHandle h) { return GetClientAddrString(h, nullptr, 0) == 0; });
      })) << "every handle is being closed";
      reopened = std::async(std::launch::async, [&address] {
        return GetClientHandleEx(address.c_str(), ZEL_CHANNEL_CHAT, 0, nullptr);
      });
      // When the closes have already let go of the proxy, the open maps the
      // area again while the requests inside keep the old view; when a close
      // is still on its way, the open may go on with the binding it finds.
      // Either way every call must come back once the proxy goes on.
      (void)eventually([] { return globalAreaViews() == 2; }, 2s);
    }
    for (auto& call : inside) {
      ASSERT_EQ(call.wait_for(60s), std::future_status::ready);
      const int32_t result = call.get();
      EXPECT_TRUE(result == 0 || result == 1) << result;
    }
    for (auto& close : closes)
      ASSERT_EQ(close.wait_for(60s), std::future_status::ready);
    ASSERT_EQ(reopened.wait_for(60s), std::future_status::ready);
    ClientHandle again = reopened.get();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(globalAreaViews(), 1) << "the old view went with the last request on it";
    char text[64] = {};
    EXPECT_GT(GetClientAddrString(again, text, sizeof(text)), 0) << "the new handle works";
    ZelSessionInfoRecord info{};
    EXPECT_EQ(GetSessionInfo(again, &info), 1);
    CloseClientHandle(again);
  }
}

// The same without holding the proxy: global requests run back to back on
// some threads while others open a session and close its last handle again
// and again (each open after such a close maps the global area afresh).
TEST_F(TransportSession, GlobalRequestsGoOnWhileOtherThreadsCloseLastHandlesAndOpenAgain) {
  const std::vector<std::string> addresses{agent().address(), agent().address()};
  constexpr int kCycles = 25;
  std::atomic<bool> cycling{true};
  std::vector<std::future<int>> requesters;
  for (int i = 0; i < 2; ++i) {
    requesters.push_back(std::async(std::launch::async, [&cycling] {
      int requests = 0;
      std::vector<ZelClientListRecord> records(8);
      while (cycling.load()) {
        (void)EnumConnectedClients(records.data(), static_cast<int32_t>(records.size()));
        ++requests;
      }
      return requests;
    }));
  }
  std::vector<std::future<int>> cyclers;
  for (const std::string& address : addresses) {
    cyclers.push_back(std::async(std::launch::async, [&address] {
      int opened = 0;
      for (int cycle = 0; cycle < kCycles; ++cycle) {
        int32_t code = 99;
        ClientHandle handle = GetClientHandleEx(address.c_str(), ZEL_CHANNEL_CHAT, 0, &code);
        if (handle == nullptr) {
          ADD_FAILURE() << "open " << address << ": " << code;
          continue;
        }
        ++opened;
        ZelSessionInfoRecord info{};
        (void)GetSessionInfo(handle, &info);
        CloseClientHandle(handle);
      }
      return opened;
    }));
  }
  for (auto& cycler : cyclers) {
    ASSERT_EQ(cycler.wait_for(300s), std::future_status::ready);
    EXPECT_EQ(cycler.get(), kCycles) << "every open succeeded";
  }
  cycling = false;
  for (auto& requester : requesters) {
    ASSERT_EQ(requester.wait_for(60s), std::future_status::ready);
    EXPECT_GT(requester.get(), 0);
  }
}

// A tool process that leaves through exit() while one of its threads is
// inside a receive: the exit closes the handle, which ends the receive, and
// waits for that call; the thread's next call finds the transport closed (it
// starts no session), and the process ends cleanly.
TEST_F(TransportSession, ExitClosesHandlesUnderACallAndOpensNothingAfterwards) {
  ReferenceAgent& first = agent();
  ReferenceAgent& late = agent();
  Child child({"exit-receiving", first.address(), late.address()});
  ASSERT_EQ(child.line(), std::optional<std::string>("open 0"));
  ASSERT_TRUE(first.waitFor([](const auto& c) { return c.connections >= 1; }, 30s));
  child.say("exit");
  EXPECT_EQ(child.waitForExit(), 0);
  EXPECT_EQ(late.counters().connections, 0u) << "nothing was opened after the exit";
}
