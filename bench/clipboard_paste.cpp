// Pasting from the agent's clipboard: a 10 MB picture and a 100 MB file
// offered by the reference agent, pasted locally with xclip through the
// remote view control, zelrelay, libzelboard.so and zelboard-host on an Xvfb
// display, beside a plain loopback TCP copy of the same bytes in the same
// run. Each paste is of a fresh copy on the agent (nothing cached by an
// earlier one). The picture is pasted as BMP (handed on as it came) and as
// PNG (encoded on the way). Printed per item: the medians of the runs' wall seconds
// and MB/s, the CPU seconds all parts spent on a paste (this process with
// the agent and the control, the proxy, the host, the X server and xclip),
// the same for as many TCP copies, and the ratio of the rates. For the
// picture also the floor that the X selection sets: the same bytes pasted
// from one xclip to another.
//
// The agent sends two data chunks per view message unless
// --chunks-per-message 1 makes it send each alone.
//
//   clipboard_paste_bench [--runs N] [--only picture|file] [--chunks-per-message 1|2]
//   (needs Xvfb and xclip)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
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
#include "bench/copy_baseline.h"
#include "bench/relay_process.h"
#include "clipboard/sync/clip_settings.h"
#include "clipboard/sync/shared_area.h"
#include "platform/registry/registry.h"
#include "refagent/clip/clip_agent_service.h"
#include "refagent/scene/desktop_scene.h"
#include "refagent/scene/scene_service.h"
#include "remoteview/control/remote_control.h"
#include "remoteview/control/viewer_registry.h"
#include "tests/support/virtual_display.h"

namespace {

using zel::bench::Clock;
using zel::bench::Timing;
using Bytes = std::vector<uint8_t>;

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

double cpuOf(const rusage& usage) {
  auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

// Starts a program, its output into `outFile` (or discarded), its errors
// discarded (xclip complains of an empty clipboard); -1 when it cannot.
pid_t start(std::vector<std::string> args, const std::string& outFile = "/dev/null") {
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
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Runs a program to its end; the CPU seconds it used (-1 when it did not run).
double run(std::vector<std::string> args, const std::string& outFile = "/dev/null") {
  const pid_t pid = start(std::move(args), outFile);
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return -1;
  return cpuOf(usage);
}

// `bytes` bytes from one thread to another through loopback TCP.
Timing tcpCopy(size_t bytes) {
  auto [a, b] = zel::bench::loopbackPair();
  return zel::bench::timed([&, a = a, b = b] {
    std::thread sender([&] {
      const Bytes piece(32512, 0x5A);
      for (size_t sent = 0; sent < bytes;) {
        const size_t n = std::min(piece.size(), bytes - sent);
        if (!zel::bench::writeAll(a, piece.data(), n)) break;
        sent += n;
      }
      ::shutdown(a, SHUT_WR);
    });
    Bytes sink(65536);
    while (::read(b, sink.data(), sink.size()) > 0) {
    }
    sender.join();
    ::close(a);
    ::close(b);
  });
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

// One paste: its wall seconds and the CPU seconds of each part, and a TCP
// copy of the same bytes made right after it.
struct PasteRun {
  static constexpr int kParts = 5;
  static constexpr const char* kNames[kParts] = {"here", "proxy", "host", "X", "xclip"};
  double wall = 0;
  double cpu[kParts] = {};
  Timing tcp;
};

// The medians of the runs.
void report(const char* what, size_t bytes, const std::vector<PasteRun>& runs) {
  auto medianOf = [&](auto field) {
    std::vector<double> values;
    for (const PasteRun& r : runs)
      values.push_back(field(r));
    return median(values);
  };
  const double mb = double(bytes) / 1e6, paste = medianOf([](auto&r) { return r.wall; });
  const double tcp = medianOf([](auto& r) { return r.tcp.wall; });
  const double cpu = medianOf([](auto& r) {
    double sum = 0;
    for (double c : r.cpu)
      sum += c;
    return sum;
  });
  std::string parts;
  for (int i = 0; i < PasteRun::kParts; ++i) {
    char part[48];
    std::snprintf(part, sizeof part, "%s%s %.2f", i == 0 ? "" : ", ", PasteRun::kNames[i],
                  medianOf([i](auto& r) { return r.cpu[i]; }));
    parts += part;
  }
  std::printf(
      "%-20s %6.1f MB  paste %6.3f s (%6.1f MB/s)  tcp %6.3f s (%7.1f MB/s)  ratio %.2fx  "
      "(median of %zu)\n%22s cpu s: paste %.2f (%s), tcp %.3f\n",
      what, mb, paste, mb / paste, tcp, mb / tcp, tcp / paste, runs.size(), "", cpu, parts.c_str(),
      medianOf([](auto& r) { return r.tcp.cpu; }));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string only;
  size_t chunksPerMessage = zel::refagent::clip::ClipAgentService::kMaxChunksPerMessage;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--chunks-per-message") {
      chunksPerMessage = size_t(std::max(1, std::atoi(argv[i + 1])));
    }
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
  clip.setChunksPerMessage(chunksPerMessage);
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
  // CPU seconds of the parts of a paste but xclip so far.
  auto clipboardHost = [] {
    auto area = zel::clipboard::SharedArea::open();
    auto lock = area ? area->lock() : std::nullopt;
    return lock ? pid_t(area->hostProcess()) : pid_t(0);
  };
  const pid_t relay = zel::bench::relayProcessId(), host = clipboardHost();
  auto partsCpu = [&](double(&cpu)[PasteRun::kParts]) {
    cpu[0] = zel::bench::cpuSeconds();
    cpu[1] = zel::bench::processCpuSeconds(relay);
    cpu[2] = zel::bench::processCpuSeconds(host);
    cpu[3] = zel::bench::processCpuSeconds(display.pid());
  };
  // Pastes `type` locally into `into`, then copies `bytes` through TCP.
  auto pasteNow = [&](const std::string& type, const std::filesystem::path& into, size_t bytes) {
    PasteRun r;
    double before[PasteRun::kParts] = {};
    partsCpu(before);
    const auto start = Clock::now();
    r.cpu[4] = run({"xclip", "-o", "-selection", "clipboard", "-t", type}, into.string());
    r.wall = zel::bench::seconds(start);
    partsCpu(r.cpu);
    for (int i = 0; i < 4; ++i)
      r.cpu[i] -= before[i];
    r.tcp = tcpCopy(bytes);
    return r;
  };
  // Copies on the agent (after something else, so the offer is new) and
  // pastes `type` locally; nullopt when the offer does not come.
  auto paste = [&](const std::function<void()>& copy, const std::string& type,
                   const std::filesystem::path& into, size_t bytes) -> std::optional<PasteRun> {
    clip.copyText("between runs");
    if (!waitOffer(type, false)) return std::nullopt;
    copy();
    if (!waitOffer(type)) return std::nullopt;
    return pasteNow(type, into, bytes);
  };

  // A picture of 10 MB, pasted as a bitmap (no compression on the way).
  if (only.empty() || only == "picture") {
    const Bytes dib = picture(2048, 1707);
    std::vector<PasteRun> pastes;
    bool whole = true;
    for (int i = 0; i < runs; ++i) {
      const auto timing =
          paste([&] { clip.copyPicture(dib); }, "image/bmp", scratch / "pasted.bmp", dib.size());
      if (!timing) return 1;
      pastes.push_back(*timing);
      whole = whole && std::filesystem::file_size(scratch / "pasted.bmp") == dib.size() + 14;
    }
    report(whole ? "picture (10 MB DIB)" : "picture (INCOMPLETE)", dib.size(), pastes);

    // The same picture pasted as PNG, as most image programs ask for it: the
    // bitmap is encoded on the way.
    pastes.clear();
    whole = true;
    for (int i = 0; i < runs; ++i) {
      const auto timing =
          paste([&] { clip.copyPicture(dib); }, "image/png", scratch / "pasted.png", dib.size());
      if (!timing) return 1;
      pastes.push_back(*timing);
      whole = whole && !QImage(QString::fromStdString((scratch / "pasted.png").string())).isNull();
    }
    report(whole ? "  as PNG" : "  as PNG (BROKEN)", dib.size(), pastes);

    // The floor: the same bytes from one xclip to another.
    {
      std::ofstream(scratch / "floor.bmp", std::ios::binary)
          .write(reinterpret_cast<const char*>(dib.data()), std::streamsize(dib.size()));
    }
    const pid_t owner = start({"xclip", "-quiet", "-selection", "clipboard", "-t", "image/bmp",
                               "-i", (scratch / "floor.bmp").string()});
    std::vector<PasteRun> floors;
    if (owner > 0 && waitOffer("image/png", false) && waitOffer("image/bmp")) {
      for (int i = 0; i < runs; ++i)
        floors.push_back(pasteNow("image/bmp", scratch / "pasted.bmp", dib.size()));
      report("  xclip to xclip", dib.size(), floors);
    }
    if (owner > 0) {
      ::kill(owner, SIGTERM);
      ::waitpid(owner, nullptr, 0);
    }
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
    std::vector<PasteRun> pastes;
    bool whole = true;
    for (int i = 0; i < runs; ++i) {
      const auto timing =
          paste([&] { clip.copyFiles({"big.bin"}); }, "text/uri-list", scratch / "uris", fileSize);
      if (!timing) return 1;
      pastes.push_back(*timing);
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
