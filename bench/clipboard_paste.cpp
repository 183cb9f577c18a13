// Pasting from the agent's clipboard: a 10 MB picture and a 100 MB file
// offered by the reference agent, pasted locally with xclip through the
// remote view control, zelrelay, libzelboard.so and zelboard-host on an Xvfb
// display, beside a plain loopback TCP copy of the same bytes in the same
// run. Each paste is of a fresh copy on the agent (nothing cached by an
// earlier one); prints the median seconds and MB/s of the runs of each,
// the median of as many TCP copies, and their ratio.
//
//   clipboard_paste_bench [--runs N] [--only picture|file]   (needs Xvfb and xclip)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_agent.h"
#include "clipboard/sync/clip_settings.h"
#include "platform/registry/registry.h"
#include "refagent/clip/clip_agent_service.h"
#include "refagent/scene/desktop_scene.h"
#include "refagent/scene/scene_service.h"
#include "remoteview/control/remote_control.h"
#include "remoteview/control/viewer_registry.h"
#include "tests/support/virtual_display.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the event loop (the control's window messages) for `ms`.
void serveEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs a program, its output into `outFile` (or discarded), its errors
// discarded (xclip complains of an empty clipboard); its exit status.
int run(std::vector<std::string> args, const std::string& outFile = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = -1;
  if (spawned == 0) ::waitpid(pid, &status, 0);
  return status;
}

// Seconds to send `bytes` bytes through a loopback TCP connection.
double tcpCopy(size_t bytes) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  socklen_t length = sizeof address;
  bind(listener, reinterpret_cast<sockaddr*>(&address), length);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const auto start = Clock::now();
  std::thread sender([&] {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&address), length);
    Bytes piece(32512, 0x5A);
    for (size_t sent = 0; sent < bytes;) {
      const ssize_t n = send(fd, piece.data(), std::min(piece.size(), bytes - sent), 0);
      if (n <= 0) break;
      sent += size_t(n);
    }
    close(fd);
  });
  const int peer = accept(listener, nullptr, nullptr);
  Bytes sink(65536);
  size_t got = 0;
  while (true) {
    const ssize_t n = recv(peer, sink.data(), sink.size(), 0);
    if (n <= 0) break;
    got += size_t(n);
  }
  sender.join();
  const double seconds = secondsSince(start);
  close(peer);
  close(listener);
  return got == bytes ? seconds : -1;
}

Bytes picture(int width, int height) {
  const int stride = width * 3;
  Bytes dib(40 + size_t(stride) * size_t(height), 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      dib[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, uint32_t(width));
  put32(8, uint32_t(height));
  dib[12] = 1;
  dib[14] = 24;
  for (size_t i = 40; i < dib.size(); ++i)
    dib[i] = uint8_t(i * 13);
  return dib;
}

// The medians of the runs' pastes and of as many TCP copies of the bytes.
void report(const char* what, size_t bytes, const std::vector<double>& pastes) {
  std::vector<double> copies;
  for (size_t i = 0; i < pastes.size(); ++i)
    copies.push_back(tcpCopy(bytes));
  const double mb = double(bytes) / 1e6, paste = median(pastes), tcp = median(copies);
  std::printf(
      "%-22s %7.1f MB  paste %6.3f s (%7.1f MB/s)  tcp %6.3f s (%7.1f MB/s)  ratio %.2fx  "
      "(median of %zu)\n",
      what, mb, paste, mb / paste, tcp, mb / tcp, tcp / paste, pastes.size());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string only;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::string(argv[i]) == "--only") only = argv[i + 1];
  }
  char scratchPattern[] = "/tmp/zel-clip-bench-XXXXXX";
  if (::mkdtemp(scratchPattern) == nullptr) return 1;
  const std::filesystem::path scratch = scratchPattern;
  zel::testing::VirtualDisplay display;
  if (display.display().empty() || std::system("command -v xclip >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "needs Xvfb and xclip\n");
    return 1;
  }
  ::setenv("DISPLAY", display.display().c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);
  ::setenv("ZEL_REGISTRY_DIR", (scratch / "registry").c_str(), 1);
  ::setenv("ZEL_NAMESPACE", ("clip-bench-" + std::to_string(getpid())).c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  zel::registry::writeNumber(zel::registry::Hive::kLocalMachine, zel::remoteview::kViewerKey,
                             zel::clipboard::kTransferLimitValue, 200u * 1000 * 1000);
  QApplication application(argc, argv);

  zel::refagent::AgentProfile profile;
  profile.securityType = 0;
  profile.version = 0x0830;
  zel::bench::BenchAgent agent = zel::bench::startBenchAgent("127.79.1.0", profile);
  if (!agent.agent) return 1;
  zel::refagent::scene::SceneOptions options;
  options.width = 320;
  options.height = 240;
  options.durationMs = 300;
  zel::refagent::scene::SceneService scene(zel::refagent::scene::buildDesktopScene(options), 1.0);
  scene.attach(agent.agent->view());
  const std::filesystem::path agentFolder = scratch / "agent";
  std::filesystem::create_directories(agentFolder);
  zel::refagent::clip::ClipAgentService clip(agentFolder);
  clip.attach(agent.agent->view());

  auto control = std::make_unique<zel::remoteview::RemoteControl>();
  control->SetClientAddress(agent.addressText.c_str());
  control->SetSetting(zel::remoteview::setting::kSyncClipboards, 1);
  int32_t connected = -1;
  control->StartSessionWRet(&connected);
  if (connected != 0) {
    std::fprintf(stderr, "the view did not connect: %d\n", connected);
    return 1;
  }
  for (int i = 0; i < 300 && !clip.waitFor([](const auto&c, const auto&) { return c.enables > 0; },
                                           std::chrono::milliseconds(0));
       ++i)
    serveEvents(100);
  serveEvents(3000);  // the synchroniser starts the host

  // Waits until the local clipboard offers `type`, or no longer does.
  auto waitOffer = [&](const std::string& type, bool offered = true) {
    for (int i = 0; i < 300; ++i) {
      run({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"},
          (scratch / "targets").string());
      std::ifstream in(scratch / "targets");
      bool found = false;
      for (std::string line; std::getline(in, line);)
        found = found || line == type;
      if (found == offered) return true;
      serveEvents(100);
    }
    return false;
  };
  // Copies on the agent (after something else, so the offer is new) and
  // pastes `type` locally into `into`; the seconds of the paste.
  auto paste = [&](const std::function<void()>& copy, const std::string& type,
                   const std::filesystem::path& into) {
    clip.copyText("between runs");
    if (!waitOffer(type, false)) return -1.0;
    copy();
    if (!waitOffer(type)) return -1.0;
    const auto start = Clock::now();
    run({"xclip", "-o", "-selection", "clipboard", "-t", type}, into.string());
    return secondsSince(start);
  };

  // A picture of 10 MB, pasted as a bitmap (no compression on the way).
  if (only.empty() || only == "picture") {
    const Bytes dib = picture(2048, 1707);
    std::vector<double> pastes;
    bool whole = true;
    for (int i = 0; i < runs; ++i) {
      const double seconds =
          paste([&] { clip.copyPicture(dib); }, "image/bmp", scratch / "pasted.bmp");
      if (seconds < 0) return 1;
      pastes.push_back(seconds);
      whole = whole && std::filesystem::file_size(scratch / "pasted.bmp") == dib.size() + 14;
    }
    report(whole ? "picture (10 MB DIB)" : "picture (INCOMPLETE)", dib.size(), pastes);
  }

  // A file of 100 MB: fetched into the staging folder when pasted.
  if (only.empty() || only == "file") {
    const size_t fileSize = 100u * 1000 * 1000;
    {
      std::ofstream out(agentFolder / "big.bin", std::ios::binary);
      Bytes block(1 << 20);
      for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 7);
      for (size_t written = 0; written < fileSize; written += block.size())
        out.write(reinterpret_cast<const char*>(block.data()),
                  std::streamsize(std::min(block.size(), fileSize - written)));
    }
    std::vector<double> pastes;
    bool whole = true;
    for (int i = 0; i < runs; ++i) {
      const double seconds =
          paste([&] { clip.copyFiles({"big.bin"}); }, "text/uri-list", scratch / "uris");
      if (seconds < 0) return 1;
      pastes.push_back(seconds);
      std::ifstream uris(scratch / "uris");
      std::string uri;
      std::getline(uris, uri);
      const auto staged = QUrl(QString::fromStdString(uri).trimmed()).toLocalFile().toStdString();
      std::error_code ec;
      whole = whole && std::filesystem::file_size(staged, ec) == fileSize;
    }
    report(whole ? "file (100 MB)" : "file (INCOMPLETE)", fileSize, pastes);
  }

  control->StopSession();
  control.reset();
  clip.stop();
  scene.stop();
  std::filesystem::remove_all(scratch);
  return 0;
}
