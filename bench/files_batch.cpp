// Speed of batch copies through the file-transfer browser library
// (libzelfiles.so): its connection, zellink, the zelrelay proxy and the
// reference agent's file-transfer server on its view link, with
// BatchSendFile and BatchGetFile as a batch list runs them. Many small
// files (files per second) and one large file (MB/s), each beside a raw TCP
// loopback copy of the same bytes in the same run.
//   files_batch_bench [--files N] [--kilobytes N] [--megabytes N] [--dir PATH]
// Defaults: 1000 files of 4 KB and one file of 256 MB in /dev/shm.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_agent.h"
#include "bench/copy_baseline.h"
#include "ftbrowser/zelfiles.h"
#include "refagent/ft_agent_channel.h"

namespace {

namespace fs = std::filesystem;
using namespace zel::bench;

void check(int32_t status, const char* what) {
  if (status != 0) {
    std::fprintf(stderr, "files_batch_bench: %s failed with %d\n", what, status);
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  size_t files = 1000;
  size_t kilobytes = 4;
  size_t megabytes = 256;
  std::string dir = "/dev/shm";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--files")
      files = std::strtoul(argv[i + 1], nullptr, 10);
    else if (option == "--kilobytes")
      kilobytes = std::strtoul(argv[i + 1], nullptr, 10);
    else if (option == "--megabytes")
      megabytes = std::strtoul(argv[i + 1], nullptr, 10);
    else if (option == "--dir")
      dir = argv[i + 1];
  }
  const fs::path base = fs::path(dir) / ("zel-files-bench-" + std::to_string(getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "remote");
  fs::create_directories(base / "local" / "small");
  fs::create_directories(base / "back");
  fs::create_directories(base / "raw");

  BenchAgent agent = startBenchAgent("127.0.44.0");
  if (!agent.agent) {
    std::fprintf(stderr, "files_batch_bench: no agent\n");
    return 1;
  }
  agent.agent->view().setRecording(false);
  zel::refagent::ft::FtServerOptions options;
  options.root = (base / "remote").string();
  zel::refagent::ft::FtViewChannel channel(agent.agent->view(), options, 3);

  for (size_t i = 0; i < files; ++i)
    makeFile((base / "local" / "small" / ("f" + std::to_string(i))).string(), kilobytes * 1024);
  const std::string large = (base / "local" / "large.txt").string();
  makeFile(large, megabytes << 20);

  int32_t error = 0;
  ZelFilesConnection* connection = BatchConnect(agent.addressText.c_str(), &error);
  if (connection == nullptr) {
    std::fprintf(stderr, "files_batch_bench: BatchConnect failed with %d\n", error);
    return 1;
  }
  std::printf("%zu files of %zu KB, one file of %zu MB\n", files, kilobytes, megabytes);

  const Timing rawSmall = timed([&] {
    for (size_t i = 0; i < files; ++i) {
      rawCopy((base / "local" / "small" / ("f" + std::to_string(i))).string(),
              (base / "raw" / ("f" + std::to_string(i))).string());
    }
  });
  const Timing sendSmall = timed([&] {
    for (size_t i = 0; i < files; ++i) {
      const std::string name = "f" + std::to_string(i);
      check(BatchSendFile(connection, (base / "local" / "small" / name).c_str(),
                          ("C:\\" + name).c_str()),
            "BatchSendFile");
    }
  });
  const Timing getSmall = timed([&] {
    for (size_t i = 0; i < files; ++i) {
      const std::string name = "f" + std::to_string(i);
      check(BatchGetFile(connection, (base / "back" / name).c_str(), ("C:\\" + name).c_str()),
            "BatchGetFile");
    }
  });
  auto perSecond = [&](const Timing& t) { return static_cast<double>(files) / t.wall; };
  std::printf("  small files: raw TCP %8.0f files/s\n", perSecond(rawSmall));
  std::printf("  small files: send    %8.0f files/s (%.2fx raw), all in %.2f s\n",
              perSecond(sendSmall), perSecond(sendSmall) / perSecond(rawSmall), sendSmall.wall);
  std::printf("  small files: get     %8.0f files/s (%.2fx raw), all in %.2f s\n",
              perSecond(getSmall), perSecond(getSmall) / perSecond(rawSmall), getSmall.wall);

  const double mb = static_cast<double>(megabytes);
  const Timing rawLarge = timed([&] { rawCopy(large, (base / "raw" / "large.txt").string()); });
  fs::remove(base / "raw" / "large.txt");
  const Timing sendLarge =
      timed([&] { check(BatchSendFile(connection, large.c_str(), "C:\\large.txt"), "send"); });
  const Timing getLarge = timed([&] {
    check(BatchGetFile(connection, (base / "back" / "large.txt").c_str(), "C:\\large.txt"), "get");
  });
  std::printf("  large file:  raw TCP %8.1f MB/s   CPU %8.1f MB/s\n", mb / rawLarge.wall,
              mb / rawLarge.cpu);
  std::printf("  large file:  send    %8.1f MB/s (%.2fx raw)   CPU %8.1f MB/s (%.2fx raw)\n",
              mb / sendLarge.wall, rawLarge.wall / sendLarge.wall, mb / sendLarge.cpu,
              rawLarge.cpu / sendLarge.cpu);
  std::printf("  large file:  get     %8.1f MB/s (%.2fx raw)   CPU %8.1f MB/s (%.2fx raw)\n",
              mb / getLarge.wall, rawLarge.wall / getLarge.wall, mb / getLarge.cpu,
              rawLarge.cpu / getLarge.cpu);

  BatchDisconnect(connection);
  fs::remove_all(base);
  return 0;
}
