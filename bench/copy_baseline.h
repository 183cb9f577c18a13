// What the copy benchmarks share: a raw TCP loopback copy of a file (read,
// socket, written and made durable) as the baseline measured in the same
// run, test files, and timing in wall-clock and process CPU seconds.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zel::bench {

using Clock = std::chrono::steady_clock;

inline bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A connected pair of TCP sockets on 127.0.0.2.
inline std::pair<int, int> loopbackPair() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.2", &sin.sin_addr);
  socklen_t length = sizeof sin;
  if (bind(listener, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&sin), &length) != 0) {
    std::perror("copy benchmark: listen");
    std::exit(1);
  }
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(client, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
    std::perror("copy benchmark: connect");
    std::exit(1);
  }
  const int server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  const int one = 1;
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return {client, server};
}

inline void makeFile(const std::string& path, std::size_t size) {
  static const char* words[] = {"transfer", "the",   "remote", "file",    "console", "agent",
                                "block",    "of",    "data",   "stream",  "packed",  "folder",
                                "copy",     "error", "status", "session", "and",     "to"};
  std::mt19937 gen(7);
  std::string chunk;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::size_t written = 0;
  while (written < size) {
    chunk.clear();
    while (chunk.size() < (1 << 20)) {
      chunk += words[std::min(gen() % 18, gen() % 18)];
      chunk += gen() % 11 == 0 ? "\r\n" : " ";
      if (gen() % 97 == 0) chunk += std::to_string(gen());
    }
    const std::size_t take = std::min(chunk.size(), size - written);
    writeAll(fd, reinterpret_cast<const std::uint8_t*>(chunk.data()), take);
    written += take;
  }
  ::close(fd);
}

inline double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// CPU time of the whole process so far.
inline double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

struct Timing {
  double wall = 0;
  double cpu = 0;
};

// Times one copy, wall clock and CPU.
template <class Copy>
Timing timed(Copy&& copy) {
  const double cpu = cpuSeconds();
  const Clock::time_point start = Clock::now();
  copy();
  return Timing{seconds(start), cpuSeconds() - cpu};
}

// file -> socket -> file, made durable at the end.
inline void rawCopy(const std::string& from, const std::string& to) {
  auto [a, b] = loopbackPair();
  std::thread sender([from, a = a] {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<std::uint8_t> buffer(65536);
    ssize_t n;
    while ((n = ::read(in, buffer.data(), buffer.size())) > 0)
      writeAll(a, buffer.data(), static_cast<std::size_t>(n));
    ::close(in);
    shutdown(a, SHUT_WR);
  });
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<std::uint8_t> buffer(65536);
  ssize_t n;
  while ((n = ::read(b, buffer.data(), buffer.size())) > 0)
    writeAll(out, buffer.data(), static_cast<std::size_t>(n));
  fdatasync(out);
  ::close(out);
  sender.join();
  ::close(a);
  ::close(b);
}

// The median rates of the runs: wall-clock and CPU-time MB/s.
inline Timing medianRate(const std::vector<Timing>& runs, double mb) {
  std::vector<double> wall, cpu;
  for (const Timing& t : runs) {
    wall.push_back(mb / t.wall);
    cpu.push_back(mb / t.cpu);
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  return Timing{wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

}  // namespace zel::bench
