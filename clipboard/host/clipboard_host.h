// The clipboard host: one per user and namespace, started by the first
// synchroniser that needs it and ending when the last one stops (the die
// event) or nobody is registered any more. It watches the local clipboard
// (CLIPBOARD, and PRIMARY when that is turned on), reports its formats to
// every registered synchroniser, renders local data for the agent when a
// synchroniser asks, and offers the agent's announcement on the local
// clipboard with the data fetched only when something pastes.
//
// Threads: the Qt thread owns the clipboard, the offers and the bus; one
// watcher thread waits for the area's events; one writer thread feeds local
// data to the synchronisers' sockets. Both end with the host.
#pragma once

#include <QClipboard>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "clipboard/host/staging_area.h"
#include "clipboard/sync/local_bus.h"
#include "clipboard/sync/shared_area.h"
#include "platform/kernel/handle.h"

namespace zel::clipboard {

// The agent's formats that the local clipboard's contents can be given in.
std::vector<uint16_t> localFormats(const QMimeData* data);
// The local data of one format as the agent wants it; empty when there is none.
std::vector<uint8_t> localData(const QMimeData* data, uint32_t format);

class ClipboardHost : public QObject {
 public:
  explicit ClipboardHost(SharedArea& area);
  ~ClipboardHost() override;
  ClipboardHost(const ClipboardHost&) = delete;
  ClipboardHost& operator=(const ClipboardHost&) = delete;

  // Binds the host's socket and starts watching; false when it cannot.
  bool start();

 private:
  void onClipboardChanged(QClipboard::Mode mode);
  void onBus();
  void applyAnnouncement();
  void tellSynchronisers(const std::vector<uint32_t>& ids);
  // Frees the slots of synchronisers whose process ended without stopping
  // them; ends the host when nobody is left.
  void dropDeadSynchronisers();
  void watch();
  void write();
  const QMimeData* localMimeData() const;

  SharedArea& area_;
  const uint32_t sizeLimit_;
  const bool primary_;
  StagingArea staging_;
  BusEndpoint bus_;
  std::unique_ptr<QSocketNotifier> busNotifier_;
  QTimer liveness_;
  QClipboard::Mode localMode_ = QClipboard::Clipboard;
  kernel::Handle stopEvent_ = kernel::kNullHandle;
  std::thread watcher_;

  std::mutex writeMutex_;
  std::condition_variable writeWanted_;
  std::deque<std::pair<int, std::vector<uint8_t>>> writes_;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace zel::clipboard
