// Round trips of an agent query: through zellink and the proxy
// (MakeRequestToUser) and, as the baseline, over a TCP connection of this
// process straight to the same reference agent. The two are measured in
// alternating batches so that the machine's load weighs on both alike.
// Beside the medians, the CPU time per round trip: the whole bench process
// (tool and agent threads) plus, through the proxy, the proxy's.
//
//   link_request_bench [--pin] [rounds per batch]      (default 2000, 5 batches)
//
// --pin runs every thread of the bench and of the proxy on processor 0.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_agent.h"
#include "bench/copy_baseline.h"
#include "bench/relay_process.h"
#include "shared/agent_requests.h"
#include "shared/tnmp_exchange.h"
#include "transport/zellink.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 200;
constexpr int kBatches = 5;
// A dotted address ending in 0 is taken the host-name way, which honours
// the port of the address text.
constexpr const char* kAddress = "127.78.0.0";

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// Adds the round trips' CPU time (this process and `proxy`, 0 for none) to
// `cpu`.
template <typename RoundTrip>
void measure(int rounds, std::vector<double>& samples, RoundTrip&& roundTrip, pid_t proxy = 0,
             double* cpu = nullptr) {
  const double ownBefore = zel::bench::cpuSeconds();
  const double proxyBefore = proxy != 0 ? zel::bench::processCpuSeconds(proxy) : 0;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    if (!roundTrip()) {
      std::fprintf(stderr, "round trip %d failed\n", i);

      std::exit(1);
    }
    const std::chrono::duration<double, std::micro> spent = Clock::now() - start;
    samples.push_back(spent.count());
  }
  if (cpu == nullptr) return;
  *cpu += zel::bench::cpuSeconds() - ownBefore;
  if (proxy != 0) *cpu += zel::bench::processCpuSeconds(proxy) - proxyBefore;
}

int connectDirect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  inet_pton(AF_INET, kAddress, &address.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return -1;
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  const bool pin = zel::bench::pinWhenAsked(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  zel::bench::BenchAgent bench = zel::bench::startBenchAgent(kAddress);
  if (!bench.agent) {
    std::fprintf(stderr, "no free port pair for the agent\n");
    return 1;
  }
  const std::vector<uint8_t> query = zel::shared::encodeAgentQuery();

  int32_t code = 0;
  ClientHandle handle = GetClientHandleEx(bench.addressText.c_str(), ZEL_CHANNEL_CHAT, 0, &code);
  const int fd = connectDirect(bench.agent->port());
  if (handle == nullptr || fd < 0) {
    std::fprintf(stderr, "open of %s failed: %d\n", bench.addressText.c_str(), code);
    return 1;
  }
  std::vector<uint8_t> buffer(8192);
  auto throughProxy = [&] {
    std::copy(query.begin(), query.end(), buffer.begin());
    return MakeRequestToUser(handle, buffer.data(), static_cast<int32_t>(query.size()),
                             static_cast<int32_t>(buffer.size()), 10000) > 0;
  };
  std::vector<uint8_t> reply(8192);
  auto direct = [&] {
    return zel::shared::exchangeTnmp(fd, query, reply, 10000).status ==
           zel::shared::TnmpExchangeStatus::Ok;
  };

  std::vector<double> warm;
  measure(kWarmUp, warm, throughProxy);
  measure(kWarmUp, warm, direct);
  const pid_t proxy = zel::bench::relayProcessId();
  if (pin && (proxy == 0 || !zel::bench::pinProcess(proxy, 0))) {
    std::fprintf(stderr, "cannot pin the proxy\n");
    return 1;
  }
  std::vector<double> proxied;
  std::vector<double> baseline;
  double proxiedCpu = 0;
  double baselineCpu = 0;
  for (int batch = 0; batch < kBatches; ++batch) {
    measure(rounds, proxied, throughProxy, proxy, &proxiedCpu);
    measure(rounds, baseline, direct, 0, &baselineCpu);
  }
  close(fd);
  CloseClientHandle(handle);

  const double proxiedMedian = median(proxied);
  const double baselineMedian = median(baseline);
  const double total = static_cast<double>(rounds) * kBatches;
  const double baselineCpuUs = baselineCpu * 1e6 / total;
  const double proxiedCpuUs = proxiedCpu * 1e6 / total;
  std::printf("agent query round trip, %d rounds each in %d alternating batches, %s\n",
              rounds * kBatches, kBatches, pin ? "pinned to processor 0" : "unpinned");
  std::printf("  direct TCP:          median %8.1f us   CPU %7.1f us per round trip\n",
              baselineMedian, baselineCpuUs);
  std::printf("  zellink + zelrelay:  median %8.1f us   CPU %7.1f us per round trip\n",
              proxiedMedian, proxiedCpuUs);
  std::printf("  ratio: %.2fx (goal at most 2x)   CPU %.2fx\n", proxiedMedian / baselineMedian,
              proxiedCpuUs / baselineCpuUs);
  return 0;
}
