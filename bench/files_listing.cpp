// Listing a large remote folder in the remote files window, beside the
// bare listing of the same folder in the same run: the window's time to its
// first rows shown and to the whole list, and the time the agent's replies
// take to arrive (the bare listing: request to last entry, with nothing done
// per entry), with the listing's bytes (its entry records).
//   files_listing_bench [--files N] [--runs N] [--dir PATH]
// Defaults: 10,000 files in /dev/shm, 3 runs (medians; the bare and the
// window's listing alternate within a run).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QEventLoop>

#include "bench/bench_agent.h"
#include "ftbrowser/connection/transport_callback.h"
#include "ftbrowser/window/item_list_model.h"
#include "ftbrowser/window/remote_files_window.h"
#include "ftbrowser/window/window_connection.h"
#include "refagent/ft_agent_channel.h"

namespace {

namespace fs = std::filesystem;
using namespace zel::ftbrowser;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Handles events until `done`; each turn sleeps until an event comes.
template <typename Done>
void waitFor(Done done) {
  while (!done())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Counts a bare listing's entries and bytes, and when the first came.
class CountingSink : public ListingSink {
 public:
  bool file(std::span<const uint8_t> record) override {
    if (entries == 0) first = Clock::now();
    ++entries;
    bytes += record.size();
    return true;
  }
  bool drive(std::span<const uint8_t>) override { return true; }
  size_t entries = 0;
  size_t bytes = 0;
  Clock::time_point first;
};

}  // namespace

int main(int argc, char** argv) {
  size_t files = 10000;
  size_t runs = 3;
  std::string dir = "/dev/shm";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--files") == 0) files = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--dir") == 0) dir = argv[i + 1];
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string space = "bench-listing-" + std::to_string(getpid());
  setenv("ZEL_NAMESPACE", space.c_str(), 0);
  QApplication application(argc, argv);

  const fs::path root = fs::path(dir) / ("zel-listing-" + std::to_string(getpid()));
  fs::create_directories(root / "big");
  for (size_t i = 0; i < files; ++i)
    std::ofstream(root / "big" / ("file-" + std::to_string(i) + ".dat"));

  zel::bench::BenchAgent agent = zel::bench::startBenchAgent("127.83.4.0");
  if (!agent.agent) {
    std::fprintf(stderr, "files_listing_bench: no agent\n");
    return 1;
  }
  agent.agent->view().setRecording(false);
  zel::refagent::ft::FtServerOptions options;
  options.root = root.string();
  zel::refagent::ft::FtViewChannel channel(agent.agent->view(), options, 3);

  int32_t error = 0;
  ConnectionRef connection = window::windowConnection(agent.addressText, &error, nullptr);
  if (!connection) {
    std::fprintf(stderr, "files_listing_bench: connect failed (%d)\n", error);
    return 1;
  }
  window::RemoteItem folder;
  folder.kind = window::ItemKind::Folder;
  folder.address = connection->address();
  folder.name = "big";
  folder.holdingPath = "C:\\";
  folder.attributes = window::kAttributeFolder;

  std::vector<double> bareFirst, bareAll, shownFirst, shownAll;
  size_t bytes = 0;
  for (size_t run = 0; run < runs; ++run) {
    CountingSink sink;
    const Clock::time_point asked = Clock::now();
    const int result = FTEnum(connection->session(), "C:\\big", 0, &sink);
    const Clock::time_point ended = Clock::now();
    if (result != 0 || sink.entries != files) {
      std::fprintf(stderr, "files_listing_bench: bare listing gave %d, %zu entries\n", result,
                   sink.entries);
      return 1;
    }
    bytes = sink.bytes;
    bareFirst.push_back(ms(sink.first - asked));
    bareAll.push_back(ms(ended - asked));

    window::RemoteFilesWindow shown;
    shown.show();
    Clock::time_point firstRows{};
    bool done = false;
    auto rowsShown = [&] {
      if (firstRows == Clock::time_point{} && shown.model()->rows() > 0) firstRows = Clock::now();
    };
    QObject::connect(shown.model(), &QAbstractItemModel::rowsInserted, &shown, rowsShown);
    QObject::connect(shown.model(), &QAbstractItemModel::layoutChanged, &shown, rowsShown);
    QObject::connect(&shown, &window::RemoteFilesWindow::listingDone, &shown,
                     [&](int) { done = true; });
    const Clock::time_point start = Clock::now();
    shown.navigate(folder);
    waitFor([&] { return done; });
    const Clock::time_point whole = Clock::now();
    if (shown.model()->rows() != static_cast<int>(files)) {
      std::fprintf(stderr, "files_listing_bench: the window shows %d rows\n",
                   shown.model()->rows());
      return 1;
    }
    shownFirst.push_back(ms(firstRows - start));
    shownAll.push_back(ms(whole - start));
  }
  std::printf("listing %zu files (%zu bytes of entry records), median of %zu runs:\n", files, bytes,
              runs);
  std::printf("  replies (bare listing): first entry %.1f ms, last %.1f ms\n", median(bareFirst),
              median(bareAll));
  std::printf(
      "  window: first rows shown %.1f ms (%.1f ms after the first reply), whole list %.1f ms "
      "(%.2fx the replies)\n",
      median(shownFirst), median(shownFirst) - median(bareFirst), median(shownAll),
      median(shownAll) / median(bareAll));
  fs::remove_all(root);
  return 0;
}
