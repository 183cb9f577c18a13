// Latency samples of the benchmarks: their median and 99th percentile, and
// the baseline of a plain loopback TCP round trip measured in the same run.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace zel::bench {

// "--samples N" among the arguments (at least 10), or `fallback`.
inline int samplesArgument(int argc, char** argv, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--samples") == 0) return std::max(10, std::atoi(argv[i + 1]));
  }
  return fallback;
}

struct Percentiles {
  double median = 0;
  double p99 = 0;
};

inline Percentiles percentilesOf(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) return {};
  const size_t p99 = std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99));
  return {ms[ms.size() / 2], ms[p99]};
}

// Round trips (ms) of a 4-byte message over a loopback TCP connection to an
// echo on `address`, 2 ms apart.
inline std::vector<double> tcpRoundTrips(const char* address, int samples) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> ms;
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  inet_pton(AF_INET, address, &where.sin_addr);
  socklen_t length = sizeof where;
  if (bind(listener, reinterpret_cast<sockaddr*>(&where), length) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
    close(listener);
    return ms;
  }
  std::thread echo([listener] {
    const int fd = accept(listener, nullptr, nullptr);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char buffer[4];
    while (recv(fd, buffer, sizeof buffer, MSG_WAITALL) == sizeof buffer)
      send(fd, buffer, sizeof buffer, 0);
    close(fd);
  });
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0) {
    for (int i = 0; i < samples; ++i) {
      char buffer[4] = {1, 2, 3, 4};
      const auto start = Clock::now();
      if (send(fd, buffer, sizeof buffer, 0) != 4 || recv(fd, buffer, 4, MSG_WAITALL) != 4) break;
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  close(fd);
  echo.join();
  close(listener);
  return ms;
}

}  // namespace zel::bench
