// Speed of file transfer through the engine (libzelcopy.so) and the
// reference agent's file-transfer server, each on its own end of a TCP
// loopback connection that carries the messages in tool frames, against a
// raw TCP loopback copy of the same file in the same run: file read, socket,
// file written and made durable, as the engine's transfers do. Uploads and
// downloads, without and with packing. Each figure is the median of the
// runs: MB per second of wall-clock time, and MB per second of CPU time of
// the whole process (both ends of the link and the raw copy's two threads
// alike), which a busy shared machine disturbs much less.
//   ft_copy_bench [--megabytes N] [--runs N] [--dir PATH] [--only upload|download]
//                 [--packing off|on] [--link tcp|transport]
// With --link transport the engine's messages go the whole way a console's
// do instead: through zellink, the zelrelay proxy and the agent's view link
// (channel 3).
// The files live in PATH (default /dev/shm, so the figures measure the
// transfer rather than the disk).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/copy_baseline.h"
#include "ftengine/zelcopy.h"
#include "refagent/ft_agent_channel.h"
#include "refagent/ft_agent_server.h"
#include "refagent/reference_agent.h"
#include "tests/ft_transport_host.h"

namespace {

namespace fs = std::filesystem;
using namespace zel::bench;

// One end of the link: frames out under a lock, a thread that reads frames
// in and hands each message on. A frame is byte 11, its u16 length and the
// channel (3), then the message.
class FramedEnd {
 public:
  using Handler = std::function<void(const std::uint8_t*, std::size_t)>;
  FramedEnd(int fd, Handler handler) : fd_(fd), handler_(std::move(handler)) {
    reader_ = std::thread([this] { read(); });
  }
  ~FramedEnd() {
    shutdown(fd_, SHUT_RDWR);
    reader_.join();
    ::close(fd_);
  }
  bool send(const void* message, std::size_t length) {
    std::uint8_t header[4] = {11, static_cast<std::uint8_t>((length + 4) & 0xFF),
                              static_cast<std::uint8_t>((length + 4) >> 8), 3};
    iovec parts[2] = {{header, 4}, {const_cast<void*>(message), length}};
    std::lock_guard<std::mutex> hold(lock_);
    std::size_t left = length + 4;
    while (left > 0) {
      ssize_t n = ::writev(fd_, parts, 2);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      left -= static_cast<std::size_t>(n);
      for (iovec& part : parts) {  // skip what went out
        const std::size_t done = std::min(part.iov_len, static_cast<std::size_t>(n));
        part.iov_base = static_cast<std::uint8_t*>(part.iov_base) + done;
        part.iov_len -= done;
        n -= static_cast<ssize_t>(done);
      }
    }
    return true;
  }

 private:
  // Reads in large pieces and hands on every whole frame in them, as a
  // receive thread walks a received buffer frame by frame.
  void read() {
    std::vector<std::uint8_t> buffer(1 << 18);
    std::size_t held = 0;
    while (true) {
      const ssize_t n = ::read(fd_, buffer.data() + held, buffer.size() - held);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      held += static_cast<std::size_t>(n);
      std::size_t at = 0;
      while (held - at >= 4) {
        const std::size_t length = buffer[at + 1] | (buffer[at + 2] << 8);
        if (length < 4) return;
        if (held - at < length) break;
        handler_(buffer.data() + at + 4, length - 4);
        at += length;
      }
      std::memmove(buffer.data(), buffer.data() + at, held - at);
      held -= at;
    }
  }

  int fd_;
  Handler handler_;
  std::mutex lock_;
  std::thread reader_;
};

// Whatever carries the engine's messages to the agent's server.
class Link {
 public:
  virtual ~Link() = default;
  virtual FT_SESSION* session() const = 0;
};

// The engine on one end of a TCP connection, the agent's server on the other.
class EngineLink : public Link {
 public:
  explicit EngineLink(const std::string& root) {
    auto [console, agent] = loopbackPair();
    zel::refagent::ft::FtServerOptions options;
    options.root = root;
    server_ = std::make_unique<zel::refagent::ft::FtAgentServer>(
        options, [this](zel::refagent::ft::View m) {
          return agentEnd_ && agentEnd_->send(m.data(), m.size());
        });
    agentEnd_ = std::make_unique<FramedEnd>(agent, [this](const std::uint8_t* m, std::size_t n) {
      server_->deliver(zel::refagent::ft::View(m, n));
    });
    consoleEnd_ = std::make_unique<FramedEnd>(console, [](const std::uint8_t* m, std::size_t n) {
      FTReceiveData(m, static_cast<std::uint32_t>(n));
    });
    if (FTOpenSession("127.0.0.2", this, 30000, &EngineLink::callback, 32768, &session_) != 0) {
      std::fprintf(stderr, "ft_copy_bench: the session did not open\n");
      std::exit(1);
    }
  }
  ~EngineLink() {
    FTCloseSession(session_);
    server_->stop();
    consoleEnd_.reset();
    agentEnd_.reset();
  }
  FT_SESSION* session() const override { return session_; }

 private:
  static int callback(FT_SESSION*, int type, void* data, std::uint32_t length, void* user) {
    if (type == FTCB_SEND) return static_cast<EngineLink*>(user)->consoleEnd_->send(data, length);
    return type == FTCB_OPEN ? 1 : 0;
  }

  std::unique_ptr<zel::refagent::ft::FtAgentServer> server_;
  std::unique_ptr<FramedEnd> agentEnd_;
  std::unique_ptr<FramedEnd> consoleEnd_;
  FT_SESSION* session_ = nullptr;
};

// The whole way: zellink and the proxy on the console's side, the reference
// agent's view link on the agent's, the server on its channel 3.
class TransportLink : public Link {
 public:
  explicit TransportLink(const std::string& root) {
    std::mt19937 random(static_cast<std::uint32_t>(getpid()));
    for (int attempt = 0; attempt < 50 && !agent_; ++attempt) {
      zel::refagent::AgentOptions options;
      // A last part of 0 makes the console take the address text the way of
      // a host name, which honours the port.
      options.address = "127." + std::to_string(100 + random() % 150) + "." +
                        std::to_string(1 + random() % 254) + ".0";
      options.port = static_cast<std::uint16_t>(2000 + random() % 7990);
      auto candidate = std::make_unique<zel::refagent::ReferenceAgent>(options);
      if (candidate->start()) {
        address_ = options.address + ":" + std::to_string(options.port);
        agent_ = std::move(candidate);
      }
    }
    if (!agent_) fail("no address and port for the agent");
    agent_->view().setRecording(false);
    zel::refagent::ft::FtServerOptions options;
    options.root = root;
    channel_ = std::make_unique<zel::refagent::ft::FtViewChannel>(agent_->view(), options, 3);
    host_ = std::make_unique<zel::testing::TransportHost>(address_);
    if (!host_->connected()) fail("the transport did not connect");
    if (FTOpenSession(address_.c_str(), host_.get(), 30000, &zel::testing::TransportHost::callback,
                      32768, &session_) != 0) {
      fail("the session did not open");
    }
  }
  ~TransportLink() override {
    FTCloseSession(session_);
    host_.reset();
    channel_.reset();
    agent_->stop();
  }
  FT_SESSION* session() const override { return session_; }

 private:
  [[noreturn]] static void fail(const char* why) {
    std::fprintf(stderr, "ft_copy_bench: %s\n", why);
    std::exit(1);
  }
  std::unique_ptr<zel::refagent::ReferenceAgent> agent_;
  std::unique_ptr<zel::refagent::ft::FtViewChannel> channel_;
  std::unique_ptr<zel::testing::TransportHost> host_;
  std::string address_;
  FT_SESSION* session_ = nullptr;
};

// Text with words, line ends and repetition, as most files that travel are.
void engineCopy(Link& link, bool upload, int flags, const std::string& local,
                const std::string& remote) {
  FT_TRANSFER* t = upload
                       ? FTSendFile(link.session(), flags, local.c_str(), remote.c_str(), nullptr)
                       : FTGetFile(link.session(), flags, remote.c_str(), local.c_str(), nullptr);
  FTWaitForCompletion(t, 0xFFFFFFFFu);
  const int status = FTQueryCopyStatus(t);
  FTCloseCopyHandle(t);
  if (status != 0) {
    std::fprintf(stderr, "ft_copy_bench: transfer failed with %d\n", status);
    std::exit(1);
  }
}

void report(const char* what, const Timing& rate, const Timing& raw) {
  std::printf("  %-24s %8.1f MB/s (%.2fx raw)   CPU %8.1f MB/s (%.2fx raw)\n", what, rate.wall,
              rate.wall / raw.wall, rate.cpu, rate.cpu / raw.cpu);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t megabytes = 256;
  int runs = 3;
  std::string dir = fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
  std::string only;
  std::string packing;
  std::string via = "tcp";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--megabytes") megabytes = std::strtoul(argv[i + 1], nullptr, 10);
    if (arg == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (arg == "--dir") dir = argv[i + 1];
    if (arg == "--only") only = argv[i + 1];
    if (arg == "--packing") packing = argv[i + 1];
    if (arg == "--link") via = argv[i + 1];
  }
  const fs::path base = fs::path(dir) / ("zel-ft-bench-" + std::to_string(getpid()));
  fs::create_directories(base / "remote");
  fs::create_directories(base / "local");
  const std::string source = (base / "local" / "source.txt").string();
  const double mb = static_cast<double>(megabytes);
  makeFile(source, megabytes << 20);
  std::printf("ft_copy_bench: a %zu MB text file in %s, median of %d runs\n", megabytes,
              dir.c_str(), runs);

  std::vector<Timing> rawRuns;
  for (int r = 0; r < runs; ++r)
    rawRuns.push_back(timed([&] { rawCopy(source, (base / "local" / "raw.txt").string()); }));
  const Timing raw = medianRate(rawRuns, mb);
  report("raw TCP loopback copy", raw, raw);
  fs::remove(base / "local" / "raw.txt");

  if (via == "transport") {
    // A proxy of this run's own, apart from any other on this machine.
    setenv("ZEL_NAMESPACE", ("ft-copy-bench-" + std::to_string(getpid())).c_str(), 1);
  }
  {
    std::unique_ptr<Link> owned;
    if (via == "transport") {
      owned = std::make_unique<TransportLink>((base / "remote").string());
    } else {
      owned = std::make_unique<EngineLink>((base / "remote").string());
    }
    Link& link = *owned;
    std::printf("  through %s\n", via == "transport"
                                      ? "zellink, zelrelay and the view link (the proxy's "
                                        "CPU time is its own and not counted)"
                                      : "one TCP connection");
    for (int flags : {0, FTF_COMPRESS}) {
      if ((packing == "off" && flags != 0) || (packing == "on" && flags == 0)) continue;
      std::vector<Timing> up, down;
      const std::string back = (base / "local" / "back.txt").string();
      if (only == "download") engineCopy(link, true, flags, source, "C:\\copy.txt");
      for (int r = 0; r < runs; ++r) {
        if (only != "download") {
          up.push_back(timed([&] { engineCopy(link, true, flags, source, "C:\\copy.txt"); }));
        }
        if (only != "upload") {
          down.push_back(timed([&] { engineCopy(link, false, flags, back, "C:\\copy.txt"); }));
        }
      }
      if (!up.empty()) report(flags ? "upload, packed" : "upload", medianRate(up, mb), raw);
      if (!down.empty()) report(flags ? "download, packed" : "download", medianRate(down, mb), raw);
    }
  }
  fs::remove_all(base);
  return 0;
}
