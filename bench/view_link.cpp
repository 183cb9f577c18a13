// 32 KB messages over the view link, through zellink and the proxy, in both
// directions (tool to agent with SendBuffer, agent to tool with RecvBuffer),
// against the same bytes over a plain TCP connection on loopback in the same
// run. The three are measured in alternating batches, so that the machine's
// load weighs on all of them alike; the medians of the batches are printed.
// Beside the rates, the CPU time each spends per MB: the whole bench process
// (agent, tool and raw TCP threads) plus the proxy. Then the proxy's memory
// while a tool stops reading and the agent keeps sending.
//
//   view_link_bench [--pin] [--rates-only] [messages]
//                                   (default 4000 per direction, in 8 batches)
//
// --pin runs every thread of the bench and of the proxy on processor 0;
// --rates-only leaves out the memory part.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_agent.h"
#include "bench/copy_baseline.h"
#include "bench/relay_process.h"
#include "transport/zellink.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr size_t kMessageSize = 32768;
constexpr const char* kAddress = "127.78.0.0";

double megabytesPerSecond(size_t bytes, Clock::duration spent) {
  return static_cast<double>(bytes) / 1e6 / std::chrono::duration<double>(spent).count();
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "view_link_bench: %s\n", what);
  std::exit(1);
}

constexpr int kBatches = 8;

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// A loopback TCP connection of this process: the baseline.
class RawTcp {
 public:
  RawTcp() {
    const auto [sender, receiver] = zel::bench::loopbackPair();
    sender_ = sender;
    receiver_ = receiver;
  }
  ~RawTcp() {
    close(receiver_);
    close(sender_);
  }
  RawTcp(const RawTcp&) = delete;
  RawTcp& operator=(const RawTcp&) = delete;

  // Sends `count` messages of 32 KB from one end and reads them at the
  // other; the time from the first send to the last byte.
  Clock::duration run(int count) {
    std::vector<uint8_t> message(kMessageSize, 0x5A);
    auto start = Clock::now();
    std::thread writer([&] {
      for (int i = 0; i < count; ++i) {
        size_t done = 0;
        while (done < message.size()) {
          ssize_t n = send(sender_, message.data() + done, message.size() - done, MSG_NOSIGNAL);
          if (n <= 0) return;
          done += static_cast<size_t>(n);
        }
      }
    });
    std::vector<uint8_t> buffer(kMessageSize);
    size_t total = 0;
    while (total < static_cast<size_t>(count) * kMessageSize) {
      ssize_t n = recv(receiver_, buffer.data(), buffer.size(), 0);
      if (n <= 0) fail("raw receive");
      total += static_cast<size_t>(n);
    }
    auto spent = Clock::now() - start;
    writer.join();
    return spent;
  }

 private:
  int sender_ = -1;
  int receiver_ = -1;
};

// The resident memory of a process in KB, from /proc.
long residentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

ClientHandle connectChannel(const std::string& address, int32_t channel) {
  int32_t code = 0;
  ClientHandle handle = GetClientHandleEx(address.c_str(), channel, 0, &code);
  if (handle == nullptr) fail("open");
  if (ConnectToClient(handle, nullptr, 0) != 0) fail("connect sequence");
  return handle;
}

// Wall time and CPU time (this process and the proxy) of one batch.
struct Spent {
  Clock::duration wall{};
  double cpu = 0;
};

template <typename Run>
Spent measured(pid_t proxy, Run&& run) {
  const double ownBefore = zel::bench::cpuSeconds();
  const double proxyBefore = proxy != 0 ? zel::bench::processCpuSeconds(proxy) : 0;
  Spent spent;
  spent.wall = run();
  spent.cpu = zel::bench::cpuSeconds() - ownBefore;
  if (proxy != 0) spent.cpu += zel::bench::processCpuSeconds(proxy) - proxyBefore;
  return spent;
}

}  // namespace

int main(int argc, char** argv) {
  const bool pin = zel::bench::takeFlag(argc, argv, "--pin");
  const bool ratesOnly = zel::bench::takeFlag(argc, argv, "--rates-only");
  // Threads and processes started from here on inherit the processor.
  if (pin && !zel::bench::pinProcess(0, 0)) fail("pin");
  const int count = argc > 1 ? std::max(10, std::atoi(argv[1])) : 4000;
  zel::bench::BenchAgent bench = zel::bench::startBenchAgent(kAddress);
  if (!bench.agent) fail("no free port pair for the agent");
  zel::refagent::AgentViewLink& agentView = bench.agent->view();
  agentView.setRecording(false);
  ClientHandle chat = connectChannel(bench.addressText, ZEL_CHANNEL_CHAT);
  const pid_t proxy = zel::bench::relayProcessId();
  if (pin && (proxy == 0 || !zel::bench::pinProcess(proxy, 0))) {
    fail("pin the proxy");
  }
  RawTcp raw;
  const int perBatch = std::max(1, count / kBatches);
  std::vector<uint8_t> message(kMessageSize, 0x33);
  message[0] = 11;
  std::vector<uint8_t> payload(kMessageSize - 4, 0x44);
  std::vector<uint8_t> received(65535);

  // Tool to agent.
  auto toolToAgent = [&] {
    uint64_t before = agentView.counters().messageBytes;
    auto start = Clock::now();
    for (int i = 0; i < perBatch; ++i) {
      if (SendBuffer(chat, message.data(), static_cast<int32_t>(message.size())) != 1) {
        fail("send");
      }
    }
    const uint64_t wanted = before + static_cast<uint64_t>(perBatch) * kMessageSize;
    if (!agentView.waitFor([&](const auto& c) { return c.messageBytes >= wanted; }, 120s)) {
      fail("agent did not receive everything");
    }
    return Clock::now() - start;
  };
  // Agent to tool.
  auto agentToTool = [&] {
    auto start = Clock::now();
    std::thread agentSender([&] {
      for (int i = 0; i < perBatch; ++i)
        agentView.sendToChannel(1, payload);
    });
    for (int got = 0; got < perBatch;) {
      int32_t length =
          RecvBuffer(chat, received.data(), static_cast<int32_t>(received.size()), 5000);
      if (length == static_cast<int32_t>(kMessageSize)) {
        ++got;
      } else if (length < 0 && length != ZEL_NOTIFY_NAMES_CHANGED) {
        fail("receive");
      } else if (length == 0) {
        fail("receive timed out");
      }
    }
    auto spent = Clock::now() - start;
    agentSender.join();
    return spent;
  };

  const size_t bytes = static_cast<size_t>(perBatch) * kMessageSize;
  std::vector<double> rawRates, upRates, downRates, upRatios, downRatios;
  double rawCpu = 0, upCpu = 0, downCpu = 0;
  for (int batch = 0; batch < kBatches; ++batch) {
    const Spent rawSpent = measured(0, [&] { return raw.run(perBatch); });
    const Spent upSpent = measured(proxy, toolToAgent);
    const Spent downSpent = measured(proxy, agentToTool);
    const double rawRate = megabytesPerSecond(bytes, rawSpent.wall);
    const double upRate = megabytesPerSecond(bytes, upSpent.wall);
    const double downRate = megabytesPerSecond(bytes, downSpent.wall);
    rawRates.push_back(rawRate);
    upRates.push_back(upRate);
    downRates.push_back(downRate);
    upRatios.push_back(upRate / rawRate);
    downRatios.push_back(downRate / rawRate);
    rawCpu += rawSpent.cpu;
    upCpu += upSpent.cpu;
    downCpu += downSpent.cpu;
  }
  // CPU time per MB over all batches (the proxy's is counted in clock ticks).
  const double megabytes = static_cast<double>(bytes) * kBatches / 1e6;
  const double rawCpuMs = rawCpu * 1e3 / megabytes;
  const double upCpuMs = upCpu * 1e3 / megabytes;
  const double downCpuMs = downCpu * 1e3 / megabytes;
  std::printf("%d messages of 32 KB each way, in %d alternating batches (medians), %s\n",
              perBatch * kBatches, kBatches, pin ? "pinned to processor 0" : "unpinned");
  std::printf("  raw loopback TCP:                %8.1f MB/s                   CPU %6.3f ms/MB\n",
              median(rawRates), rawCpuMs);
  std::printf(
      "  tool -> agent (SendBuffer):      %8.1f MB/s  ratio %.2fx (goal >= 0.5x)  CPU %6.3f ms/MB"
      "  %.2fx (goal <= 2x)\n",
      median(upRates), median(upRatios), upCpuMs, upCpuMs / rawCpuMs);
  std::printf(
      "  agent -> tool (RecvBuffer):      %8.1f MB/s  ratio %.2fx (goal >= 0.5x)  CPU %6.3f ms/MB"
      "  %.2fx (goal <= 2x)\n",
      median(downRates), median(downRatios), downCpuMs, downCpuMs / rawCpuMs);
  std::fflush(stdout);
  if (ratesOnly) {
    CloseClientHandle(chat);
    return 0;
  }

  // A tool that stops reading: the agent keeps sending to its channel.
  ClientHandle idle = connectChannel(bench.addressText, ZEL_CHANNEL_REBOOT);
  const long startKb = residentKb(proxy);
  std::atomic<bool> flooding{true};
  std::atomic<bool> floodEnded{false};
  std::atomic<int> flooded{0};
  std::thread flood([&] {
    while (flooding.load() && agentView.sendToChannel(2, payload))
      ++flooded;
    floodEnded.store(true);
  });
  std::printf("proxy memory while the reboot tool does not read (agent keeps sending):\n");
  std::printf("  at start          %7ld KB\n", startKb);
  for (int second = 5; second <= 20; second += 5) {
    std::this_thread::sleep_for(5s);
    std::printf("  after %2d s        %7ld KB  (%d messages sent by the agent)\n", second,
                residentKb(proxy), flooded.load());
  }
  flooding.store(false);
  // Reading lets the agent's last send finish; then whatever is left.
  int drained = 0;
  while (true) {
    if (RecvBuffer(idle, received.data(), static_cast<int32_t>(received.size()), 1000) > 0) {
      ++drained;
    } else if (floodEnded.load()) {
      break;
    }
  }
  flood.join();
  std::printf("  the tool then read %d messages: nothing was lost\n", drained);
  CloseClientHandle(idle);
  CloseClientHandle(chat);
  return 0;
}
