// Lists a remote folder off the GUI thread: a worker connects to the
// machine when needed (sharing an open connection) and runs the listing,
// and makes each entry's row (its item and column texts) there; the rows
// reach the GUI thread in batches as the replies arrive, so a folder of
// many entries fills the list while it is still being read.
//
// Starting another listing retires the running one: it is told to stop at
// its next entry and its later entries are dropped. Every worker is joined
// by the lister's destructor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QObject>

#include "ftbrowser/connection/connection.h"
#include "ftbrowser/window/item_id.h"
#include "ftbrowser/window/item_order.h"

namespace zel::ftbrowser::window {

struct ListingJob;

class FolderLister : public QObject {
 public:
  using RowsHandler = std::function<void(std::vector<ListRow>&&)>;
  // Which entries become rows (called on the worker); all when not set.
  using Keep = std::function<bool(const RemoteItem&)>;
  // The listing's end: 0, an engine code or a connect code, with its text.
  using DoneHandler = std::function<void(int32_t result, const std::string& text)>;

  FolderLister(RowsHandler rows, DoneHandler done, QObject* parent = nullptr);
  ~FolderLister() override;
  FolderLister(const FolderLister&) = delete;
  FolderLister& operator=(const FolderLister&) = delete;

  // Lists through `connection` from now on instead of the window's
  // connection to the folder's machine (the remote program browser lists
  // over the remote-execute connection it was given).
  void useConnection(ConnectionRef connection) { connection_ = std::move(connection); }
  // Lists a machine (its drives, or a Unix-like agent's root folder), a
  // drive or a folder; `foldersOnly` leaves the files out.
  void start(const RemoteItem& folder, bool foldersOnly = false, Keep keep = {});
  // Stops the running listing (its later entries are dropped).
  void stop();
  bool running() const;

 private:
  void deliver(const std::shared_ptr<ListingJob>& job);
  void finish(const std::shared_ptr<ListingJob>& job, int32_t result, const std::string& text);
  void reap(bool all);

  RowsHandler rows_;
  DoneHandler done_;
  ConnectionRef connection_;
  std::shared_ptr<ListingJob> current_;
  mutable std::mutex lock_;  // the workers
  std::vector<std::pair<std::shared_ptr<ListingJob>, std::thread>> workers_;
};

}  // namespace zel::ftbrowser::window
