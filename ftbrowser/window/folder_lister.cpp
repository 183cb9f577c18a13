/*
 * Runs each listing on its own std::thread, with a shared ListingJob that the engine's enumeration
 * calls for every entry. The worker builds rows and appends them to the job's batch. The first
 * entry after each take queues one deliver call on the GUI thread, so a burst of entries shares
 * one hop. Both deliver and finish act only while the job is still current_, so a stopped or
 * replaced listing delivers nothing more. Threads whose job has ended are joined by reap at the
 * next start or finish, and the destructor joins all of them.
 */
#include "ftbrowser/window/folder_lister.h"

#include <atomic>

#include "ftbrowser/connection/connect.h"
#include "ftbrowser/connection/transport_callback.h"
#include "ftbrowser/settings/files_settings.h"
#include "ftbrowser/texts/files_texts.h"
#include "ftbrowser/window/window_connection.h"

namespace zel::ftbrowser::window {

namespace {

constexpr int32_t kListEverything = 0;
constexpr int32_t kListFolders = 1;
constexpr int32_t kListDrivesAndShares = 5;

}  // namespace

// One listing: the worker's sink for the engine's entries and the batch
// waiting for the GUI thread.
struct ListingJob : ListingSink {
  RemoteItem folder;
  bool foldersOnly = false;
  FolderLister::Keep keep;
  std::atomic<bool> stop{false};
  std::atomic<bool> ended{false};
  std::string address;
  uint8_t ostype = 0;
  // The path each file item gets as its holding path; it is empty for a machine's listing.
  std::string holding;
  std::function<void()> post;  // asks the GUI thread to take the batch
  ConnectionRef given;         // the connection to list through, if any

  std::mutex lock;  // the batch
  std::vector<ListRow> batch;
  // True from the first entry after a take until the GUI thread takes the batch, so at most one
  // delivery is queued at a time.
  bool posted = false;

  void add(RemoteItem item) {
    // The filter runs on the worker, before the row is built.
    if (keep && !keep(item)) return;
    ListRow row = makeRow(std::move(item));
    bool wake = false;
    {
      std::lock_guard<std::mutex> hold(lock);
      batch.push_back(std::move(row));
      wake = !posted;
      posted = true;
    }
    // post is called outside the lock.
    if (wake) post();
  }
  std::vector<ListRow> take() {
    std::lock_guard<std::mutex> hold(lock);
    // Clearing posted lets the next entry queue another delivery.
    posted = false;
    return std::move(batch);
  }

  // Returning false tells the engine to stop. Checking again after add ends the listing at this
  // entry when stop was set meanwhile. Entries that do not decode or do not fit an item are
  // skipped without stopping.
  bool file(std::span<const uint8_t> record) override {
    if (stop.load()) return false;
    if (auto item = itemFromFileEntry(record, address, ostype, holding)) {
      if (!foldersOnly || item->kind == ItemKind::Folder) add(std::move(*item));
    }
    return !stop.load();
  }
  bool drive(std::span<const uint8_t> record) override {
    if (stop.load()) return false;
    if (auto item = itemFromDriveEntry(record, address)) add(std::move(*item));
    return !stop.load();
  }
};

namespace {

// Runs one listing on the worker; the engine's or the connect's result.
int32_t runListing(ListingJob& job, std::string& text) {
  // When no connection results and no code was set, the result is -1, and the text stays empty
  // unless the connect step filled it.
  int32_t error = 0;
  // An open connection is taken as it is; only a missing one is made.
  ConnectionRef connection = job.given ? ConnectionRef(CConnection::acquire(job.given.get()))
                                       : openConnection(job.folder.address);
  if (!connection && !job.given) connection = windowConnection(job.folder.address, &error, &text);
  if (!connection) return error != 0 ? error : -1;
  // Items carry the address and ostype of the connection actually used.
  job.address = connection->address();
  job.ostype = itemOstype(connection->ostype());
  FT_SESSION* session = connection->session();
  // Records each engine result on the connection; a text is made only on failure.
  auto listed = [&](int32_t result) {
    noteEngineResult(*connection, result);
    if (result != 0) text = engineErrorText(result);
    return result;
  };
  // A machine is listed from an empty path: drives, plus shares when the setting's bit is on.
  if (job.folder.kind == ItemKind::Machine) {
    const bool shares = (loadFilesSettings().options & setting_bit::kNetworkShares) != 0;
    job.holding.clear();
    return listed(FTEnum(session, "", shares ? kListDrivesAndShares : kListEverything, &job));
  }
  job.holding = fullPath(job.folder);
  // Folders and files come in one listing: the agent reads the folder once.
  return listed(
      FTEnum(session, job.holding.c_str(), job.foldersOnly ? kListFolders : kListEverything, &job));
}

}  // namespace

FolderLister::FolderLister(RowsHandler rows, DoneHandler done, QObject* parent)
    : QObject(parent), rows_(std::move(rows)), done_(std::move(done)) {}

FolderLister::~FolderLister() {
  stop();
  reap(true);
}

void FolderLister::start(const RemoteItem& folder, bool foldersOnly, Keep keep) {
  // The running listing is retired and finished threads are joined before the new job exists.
  stop();
  reap(false);
  auto job = std::make_shared<ListingJob>();
  job->folder = folder;
  job->foldersOnly = foldersOnly;
  job->keep = std::move(keep);
  // Each job takes its own reference to the given connection for its worker.
  if (connection_) job->given = ConnectionRef(CConnection::acquire(connection_.get()));
  // post is stored inside the job, so it captures only a weak pointer; a strong one would keep the
  // job alive through itself. A delivery queued for a dropped job finds nothing and does nothing.
  std::weak_ptr<ListingJob> weak = job;
  job->post = [this, weak] {
    QMetaObject::invokeMethod(
        this,
        [this, weak] {
          if (auto live = weak.lock()) deliver(live);
        },
        Qt::QueuedConnection);
  };
  current_ = job;
  // The thread holds the job strongly until it returns. ended is set before finish is queued, so
  // reap may join this thread.
  std::thread worker([this, job] {
    std::string text;
    const int32_t result = runListing(*job, text);
    job->ended.store(true);
    std::weak_ptr<ListingJob> ending = job;
    QMetaObject::invokeMethod(
        this,
        [this, ending, result, text] {
          if (auto live = ending.lock()) finish(live, result, text);
        },
        Qt::QueuedConnection);
  });
  std::lock_guard<std::mutex> hold(lock_);
  workers_.emplace_back(job, std::move(worker));
}

void FolderLister::stop() {
  // The job is flagged and dropped from current_, so its queued rows and finish are ignored. Its
  // thread stays in workers_ until reaped.
  if (current_) current_->stop.store(true);
  current_.reset();
}

bool FolderLister::running() const {
  return current_ != nullptr;
}

void FolderLister::deliver(const std::shared_ptr<ListingJob>& job) {
  if (job != current_) return;
  std::vector<ListRow> rows = job->take();
  if (!rows.empty() && rows_) rows_(std::move(rows));
}

void FolderLister::finish(const std::shared_ptr<ListingJob>& job, int32_t result,
                          const std::string& text) {
  if (job != current_) return;
  // The last batch goes out before done_, so every row precedes the end.
  deliver(job);
  // current_ is cleared before done_, so done_ may start another listing.
  current_.reset();
  reap(false);
  if (done_) done_(result, text);
}

// Threads are moved out under the lock and joined after it is released. With all set, threads
// still running are joined as well.
void FolderLister::reap(bool all) {
  std::vector<std::thread> ending;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (all || it->first->ended.load()) {
        ending.push_back(std::move(it->second));
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (std::thread& worker : ending)
    worker.join();
}

}  // namespace zel::ftbrowser::window
