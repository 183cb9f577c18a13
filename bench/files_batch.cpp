// Speed of batch copies through the file-transfer browser library
// (libzelfiles.so): its connection, zellink, the zelrelay proxy and the
// reference agent's file-transfer server on its view link, with
// BatchSendFile and BatchGetFile as a batch list runs them. Many small
// files (files per second) and one large file (MB/s), each beside a raw TCP
// loopback copy of the same bytes in the same run.
//   files_batch_bench [--files N] [--kilobytes N] [--megabytes N] [--runs N] [--dir PATH]
// Defaults: 1000 files of 4 KB and one file of 256 MB in /dev/shm, 3 runs
// (each figure the median of the runs; raw and library copies alternate
// within a run, so a busy machine disturbs both alike).
#include <unistd.h>

#include <algorithm>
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

// The name of small file i.
std::string smallName(size_t i) {
  std::string name = "f";
  name += std::to_string(i);
  return name;
}

// "C:\\<name>": the file's name on the agent.
std::string remoteName(const std::string& name) {
  std::string remote = "C:\\";
  remote += name;
  return remote;
}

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
  size_t runs = 3;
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
    makeFile((base / "local" / "small" / smallName(i)).string(), kilobytes * 1024);
  const std::string large = (base / "local" / "large.txt").string();
  makeFile(large, megabytes << 20);

  int32_t error = 0;
  ZelFilesConnection* connection = BatchConnect(agent.addressText.c_str(), &error);
  if (connection == nullptr) {
    std::fprintf(stderr, "files_batch_bench: BatchConnect failed with %d\n", error);
    return 1;
  }
  std::printf("%zu files of %zu KB, one file of %zu MB, median of %zu runs\n", files, kilobytes,
              megabytes, runs);

  std::vector<Timing> rawSmall, sendSmall, getSmall, rawLarge, sendLarge, getLarge;
  for (size_t run = 0; run < runs; ++run) {
    rawSmall.push_back(timed([&] {
      for (size_t i = 0; i < files; ++i) {
        rawCopy((base / "local" / "small" / smallName(i)).string(),
                (base / "raw" / smallName(i)).string());
      }
    }));
    sendSmall.push_back(timed([&] {
      for (size_t i = 0; i < files; ++i) {
        const std::string name = smallName(i);
        check(BatchSendFile(connection, (base / "local" / "small" / name).c_str(),
                            remoteName(name).c_str()),
              "BatchSendFile");
      }
    }));
    getSmall.push_back(timed([&] {
      for (size_t i = 0; i < files; ++i) {
        const std::string name = smallName(i);
        check(BatchGetFile(connection, (base / "back" / name).c_str(), remoteName(name).c_str()),
              "BatchGetFile");
      }
    }));
    rawLarge.push_back(timed([&] { rawCopy(large, (base / "raw" / "large.txt").string()); }));
    fs::remove(base / "raw" / "large.txt");
    sendLarge.push_back(
        timed([&] { check(BatchSendFile(connection, large.c_str(), "C:\\large.txt"), "send"); }));
    getLarge.push_back(timed([&] {
      check(BatchGetFile(connection, (base / "back" / "large.txt").c_str(), "C:\\large.txt"),
            "get");
    }));
  }

  // Rates (files or MB per second): medians of the runs.
  const double count = static_cast<double>(files);
  const Timing rs = medianRate(rawSmall, count), ss = medianRate(sendSmall, count),
               gs = medianRate(getSmall, count);
  std::printf("  small files: raw TCP %8.0f files/s\n", rs.wall);
  std::printf("  small files: send    %8.0f files/s (%.2fx raw), all in %.2f s\n", ss.wall,
              ss.wall / rs.wall, count / ss.wall);
  std::printf("  small files: get     %8.0f files/s (%.2fx raw), all in %.2f s\n", gs.wall,
              gs.wall / rs.wall, count / gs.wall);
  const double mb = static_cast<double>(megabytes);
  const Timing rl = medianRate(rawLarge, mb), sl = medianRate(sendLarge, mb),
               gl = medianRate(getLarge, mb);
  std::printf("  large file:  raw TCP %8.1f MB/s   CPU %8.1f MB/s\n", rl.wall, rl.cpu);
  std::printf("  large file:  send    %8.1f MB/s (%.2fx raw)   CPU %8.1f MB/s (%.2fx raw)\n",
              sl.wall, sl.wall / rl.wall, sl.cpu, sl.cpu / rl.cpu);
  std::printf("  large file:  get     %8.1f MB/s (%.2fx raw)   CPU %8.1f MB/s (%.2fx raw)\n",
              gl.wall, gl.wall / rl.wall, gl.cpu, gl.cpu / rl.cpu);

  BatchDisconnect(connection);
  fs::remove_all(base);
  return 0;
}
