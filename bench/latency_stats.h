// Latency figures of the benchmarks: the median and 99th percentile of a
// set of samples, and the baseline they are shown beside, the round trip of
// a 4-byte message over a loopback TCP connection.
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

// The --samples N argument of a latency benchmark (at least 10).
inline int samplesArgument(int argc, char** argv, int fallback) {
  int samples = fallback;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--samples") == 0) samples = std::max(10, std::atoi(argv[i + 1]));
  }
  return samples;
}

struct Stats {
  double median = 0;
  double p99 = 0;
  double ordersPerSecond = 0;  // drawn by the view meanwhile
};

inline Stats statsOf(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) return {};
  const size_t p99 = std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99));
  return {ms[ms.size() / 2], ms[p99]};
}

// Round trips of a 4-byte message over a loopback TCP connection.
inline std::vector<double> tcpRoundTrips(int samples, const char* host = "127.79.0.1") {
  std::vector<double> ms;
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, host, &address.sin_addr);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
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
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    for (int i = 0; i < samples; ++i) {
      char buffer[4] = {1, 2, 3, 4};
      const auto start = std::chrono::steady_clock::now();
      if (send(fd, buffer, sizeof buffer, 0) != 4 || recv(fd, buffer, 4, MSG_WAITALL) != 4) break;
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  close(fd);
  echo.join();
  close(listener);
  return ms;
}

}  // namespace zel::bench
