// Messages of 1,016 bytes (two data datagrams each) from a tool to the agent
// through zellink and the proxy: over the datagram view link of an agent that
// answers only on UDP and loses 0 %, 2 % or 10 % of its datagrams in each
// direction, reorders 25 % and delays each by 5 ms; and, in the same run,
// over the TCP view link of an agent on TCP. Each message carries the time
// it was handed to SendBuffer; the agent notes when it arrives whole.
//
// Printed per link: goodput, the median and 99th-percentile latency of a
// message, and for the datagram link goodput as a share of the window's
// bound, four datagrams of 508 bytes per round trip, and how many data
// datagrams reached the agent again after a first copy had (at 0 % loss each
// is a needless resend). The round trip is the
// mean one the injection makes: the two 5 ms delays and, for the reordered
// share of the datagrams each way, the time they are held back; the share of
// the bare 10 ms bound follows in brackets.
//
//   datagram_link_bench [messages] [reordered %]   (default 400 per link, 25 %)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_agent.h"
#include "transport/zellink.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr size_t kMessageSize = 1016;
constexpr auto kDelay = 5ms;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "datagram_link_bench: %s\n", what);
  std::exit(1);
}

struct Result {
  double goodput = 0;  // bytes per second
  double medianMs = 0;
  double p99Ms = 0;
  double worstMs = 0;
  int64_t copies = -1;  // data the agent had already (the datagram link only)
};

// Sends `count` messages on channel 1 of the agent and waits for all.
Result run(zel::refagent::ReferenceAgent& agent, const std::string& address, int count) {
  std::mutex lock;
  std::vector<double> latencies;
  std::atomic<int> arrived{0};
  agent.view().setRecording(false);
  agent.view().setChannelService(
      1, [&](const zel::refagent::ViewMessage& m, zel::refagent::AgentViewLink&) {
        if (m.body.size() != kMessageSize) return;
        int64_t sent = 0;
        std::memcpy(&sent, m.body.data() + 4, sizeof sent);
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count() -
            static_cast<double>(sent) / 1e6;
        std::lock_guard hold(lock);
        latencies.push_back(ms);
        arrived.fetch_add(1);
      });
  int32_t code = 0;
  ClientHandle chat = GetClientHandleEx(address.c_str(), ZEL_CHANNEL_CHAT, 0, &code);
  if (chat == nullptr || ConnectToClient(chat, nullptr, 0) != 0) fail("connect");
  std::vector<uint8_t> message(kMessageSize, 0x33);
  message[0] = 11;
  message[1] = static_cast<uint8_t>(kMessageSize);
  message[2] = static_cast<uint8_t>(kMessageSize >> 8);
  message[3] = 1;
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    const int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
            .count();
    std::memcpy(message.data() + 4, &now, sizeof now);
    if (SendBuffer(chat, message.data(), static_cast<int32_t>(message.size())) != 1) fail("send");
  }
  const auto deadline = Clock::now() + 300s;
  while (arrived.load() < count && Clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  if (arrived.load() < count) fail("not every message arrived");
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  CloseClientHandle(chat);
  agent.view().setChannelService(1, nullptr);
  const int64_t copies = agent.datagramView().counters().dataAgain;
  std::sort(latencies.begin(), latencies.end());
  Result result;
  result.goodput = static_cast<double>(count) * kMessageSize / seconds;
  result.medianMs = latencies[latencies.size() / 2];
  result.p99Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
  result.worstMs = latencies.back();
  result.copies = copies;
  return result;
}

void print(const char* link, const Result& r, double bound, double bareBound) {
  std::printf("%-24s goodput %8.1f KB/s", link, r.goodput / 1000);
  if (bound > 0)
    std::printf(" (%.2f of the bound [%.2f])", r.goodput / bound, r.goodput / bareBound);
  std::printf("  latency median %7.1f ms  p99 %7.1f ms  worst %7.1f ms", r.medianMs, r.p99Ms,
              r.worstMs);
  if (bound > 0) std::printf("  copies %lld", static_cast<long long>(r.copies));
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(20, std::atoi(argv[1])) : 400;
  const double reorder = argc > 2 ? std::clamp(std::atof(argv[2]), 0.0, 100.0) / 100 : 0.25;
  zel::bench::BenchAgent tcp = zel::bench::startBenchAgent("127.79.0.0");
  if (!tcp.agent) fail("no free port pair for the TCP agent");
  const std::chrono::duration<double> held = zel::refagent::DatagramFaults().reorderDelay;
  const double roundTrip =
      2 * (std::chrono::duration<double>(kDelay).count() + reorder * held.count());
  const double bound = 4.0 * 508 / roundTrip;
  const double bareBound = 4.0 * 508 / std::chrono::duration<double>(2 * kDelay).count();
  std::printf(
      "%d messages of %zu bytes per link, %.0f %% reordered; window bound %.1f KB/s at the "
      "mean round trip of %.1f ms [%.1f KB/s at 10 ms]\n",
      count, kMessageSize, reorder * 100, bound / 1000, roundTrip * 1000, bareBound / 1000);
  print("TCP view link", run(*tcp.agent, tcp.addressText, count), 0, 0);
  for (double loss : {0.0, 0.02, 0.10}) {
    zel::bench::BenchAgent udp =
        zel::bench::startBenchAgent("127.79.1.0", {}, [](zel::refagent::AgentOptions& options) {
          options.tcp = false;
          options.udp = true;
        });
    if (!udp.agent) fail("no free port pair for the UDP agent");
    zel::refagent::DatagramInjection injection;
    for (zel::refagent::DatagramFaults* faults : {&injection.toConsole, &injection.fromConsole}) {
      faults->loss = loss;
      faults->reorder = reorder;
      faults->delay = kDelay;
    }
    udp.agent->datagramView().setInjection(injection);
    char name[64];
    std::snprintf(name, sizeof name, "datagram link, %2.0f %% loss", loss * 100);
    print(name, run(*udp.agent, udp.addressText, count), bound, bareBound);
  }
  return 0;
}
