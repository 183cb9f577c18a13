/*
 * Bridges the local Qt clipboard and the agent's clipboard: local contents are described as the
 * agent's format numbers and rendered on request, and the agent's announcement from the shared
 * area is placed on the local clipboard as a RemoteMimeData offer. The Qt thread handles clipboard
 * changes, bus messages and the liveness timer. The watcher thread blocks on the stop, die and
 * state-changed events and hands work back to the Qt thread through queued calls. The writer
 * thread drains writes_ under writeMutex_, sending a 4-byte size and then the data to each
 * requesting socket before closing it. Data carrying kRemoteMarker counts as the host's own offer
 * and is neither reported nor rendered. start must succeed before anything runs, and the
 * destructor stops the watcher before the writer, then clears any offer of its own.
 */
#include "clipboard/host/clipboard_host.h"

#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include "clipboard/host/dib_image.h"
#include "clipboard/host/local_file_list.h"
#include "clipboard/host/remote_mime_data.h"
#include "clipboard/host/text_code_page.h"
#include "clipboard/sync/clip_log.h"
#include "clipboard/sync/clip_settings.h"
#include "clipboard/wire/clip_message.h"
#include "platform/kernel/event.h"
#include "platform/kernel/wait.h"
#include "shared/byte_order.h"

namespace zel::clipboard {
namespace {

constexpr int kWriteTimeoutMs = 10000;
constexpr int kLivenessIntervalMs = 3000;

// Any URL that is not a local file empties the whole list, so a mixed selection gives no file
// list.
std::vector<std::filesystem::path> localFiles(const QMimeData* data) {
  std::vector<std::filesystem::path> files;
  if (!data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return {};
    files.emplace_back(url.toLocalFile().toStdString());
  }
  return files;
}

// Tries the image Qt has already decoded, then each "image/" format in turn, and returns a null
// image when none loads.
QImage localImage(const QMimeData* data) {
  if (data->hasImage()) {
    QImage image = qvariant_cast<QImage>(data->imageData());
    if (!image.isNull()) return image;
  }
  for (const QString& type : data->formats()) {
    if (type.startsWith(QLatin1String("image/"))) {
      QImage image = QImage::fromData(data->data(type));
      if (!image.isNull()) return image;
    }
  }
  return {};
}

// Checks only that an image is offered, not that it loads; when it does not load, localData gives
// empty bytes, since dibFromImage returns nothing for a null image.
bool offersImage(const QMimeData* data) {
  if (data->hasImage()) return true;
  for (const QString& type : data->formats()) {
    if (type.startsWith(QLatin1String("image/"))) return true;
  }
  return false;
}

bool ours(const QMimeData* data) {
  return data != nullptr && data->hasFormat(QString::fromLatin1(kRemoteMarker));
}

}  // namespace

std::vector<uint16_t> localFormats(const QMimeData* data) {
  std::vector<uint16_t> formats;
  // The host's own offer yields no formats, so an announcement placed locally is never reported
  // back to the agent.
  if (data == nullptr || ours(data)) return formats;
  // Formats are listed file list first, then DIB, then text.
  if (!localFiles(data).empty()) formats.push_back(kFormatFileList);
  if (offersImage(data)) formats.push_back(kFormatDib);
  if (data->hasText()) formats.push_back(kFormatText);
  return formats;
}

std::vector<uint8_t> localData(const QMimeData* data, uint32_t format) {
  if (data == nullptr || ours(data)) return {};
  switch (format) {
    case kFormatText:
      return data->hasText() ? agentTextFromUtf8(data->text().toStdString())
                             : std::vector<uint8_t>();
    case kFormatDib:
      return dibFromImage(localImage(data));
    case kFormatFileList: {
      const auto records = localFileList(localFiles(data));
      // Local files that yield no records give no data rather than an encoded empty list.
      return records.empty() ? std::vector<uint8_t>() : encodeFileList(records);
    }
    default:
      return {};
  }
}

// The size limit and the PRIMARY setting are read once here and stay fixed for the host's life.
ClipboardHost::ClipboardHost(SharedArea& area)
    : area_(area),
      sizeLimit_(transferLimit()),
      primary_(primarySelectionSynced()),
      bus_(hostEndpoint()) {}

ClipboardHost::~ClipboardHost() {
  // Setting the stop event wakes the watcher at index 0, so this join does not wait on the area's
  // events.
  if (stopEvent_ != kernel::kNullHandle) kernel::set_event(stopEvent_);
  if (watcher_.joinable()) watcher_.join();
  {
    std::lock_guard guard(writeMutex_);
    // stopping_ is set under the lock the writer waits with, so its wait cannot miss the wake-up.
    stopping_ = true;
  }
  writeWanted_.notify_all();
  if (writer_.joinable()) writer_.join();
  // The writer returns without serving jobs still queued, so their sockets are closed here
  // unanswered.
  for (auto& w : writes_)
    ::close(w.first);
  busNotifier_.reset();
  QClipboard* clipboard = QGuiApplication::clipboard();
  for (QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
    // Only the host's own offers are cleared; contents set by other programs are left alone.
    if (ours(clipboard->mimeData(mode))) clipboard->clear(mode);
  }
  // Closed only after the watcher has been joined, since the watcher waits on this handle.
  if (stopEvent_ != kernel::kNullHandle) kernel::close_handle(stopEvent_);
}

bool ClipboardHost::start() {
  if (!bus_.valid()) return false;
  // Manual reset keeps the event set once signalled, however often the watcher waits on it.
  stopEvent_ = kernel::create_event(kernel::EventReset::kManual, false);
  if (stopEvent_ == kernel::kNullHandle) return false;
  busNotifier_ = std::make_unique<QSocketNotifier>(bus_.fd(), QSocketNotifier::Read);
  connect(busNotifier_.get(), &QSocketNotifier::activated, this, [this] { onBus(); });
  connect(QGuiApplication::clipboard(), &QClipboard::changed, this,
          [this](QClipboard::Mode mode) { onClipboardChanged(mode); });
  connect(&liveness_, &QTimer::timeout, this, [this] { dropDeadSynchronisers(); });
  liveness_.start(kLivenessIntervalMs);
  // The threads start only after the stop event exists, since watch waits on it and the destructor
  // sets it.
  watcher_ = std::thread([this] { watch(); });
  writer_ = std::thread([this] { write(); });
  // Like joining the clipboard chain: every synchroniser hears of the
  // clipboard as it is now, and a stored announcement is offered at once.
  std::vector<uint32_t> ids;
  // The area's lock is held only while the ids are copied; the messages go out after it is
  // released.
  if (auto lock = area_.lock()) ids = area_.synchronisers();
  tellSynchronisers(ids);
  applyAnnouncement();
  return true;
}

const QMimeData* ClipboardHost::localMimeData() const {
  return QGuiApplication::clipboard()->mimeData(localMode_);
}

void ClipboardHost::onClipboardChanged(QClipboard::Mode mode) {
  // Only CLIPBOARD changes count, plus PRIMARY when it is synced; any other mode is ignored.
  if (mode != QClipboard::Clipboard && !(mode == QClipboard::Selection && primary_)) return;
  // A change made by the host's own offer is not reported, which would echo the agent's data back
  // to it.
  if (ours(QGuiApplication::clipboard()->mimeData(mode))) return;
  // Later format lists and renders read from the mode that changed last.
  localMode_ = mode;
  std::vector<uint32_t> ids;
  if (auto lock = area_.lock()) ids = area_.synchronisers();
  tellSynchronisers(ids);
}

void ClipboardHost::tellSynchronisers(const std::vector<uint32_t>& ids) {
  // A kChanged message with format 0 carries the current formats and goes to each listed
  // synchroniser.
  const BusMessage changed{BusKind::kChanged, 0, localFormats(localMimeData()), {}};
  for (uint32_t id : ids)
    sendBus(synchroniserEndpoint(id), changed);
}

void ClipboardHost::dropDeadSynchronisers() {
  // left is set only inside the lock; when the lock cannot be had, nothing is checked or freed.
  int32_t left = 1;
  {
    auto lock = area_.lock();
    if (!lock) return;
    for (uint32_t id : area_.synchronisers()) {
      if (!endpointAlive(synchroniserEndpoint(id))) {
        clipLog("synchroniser %u ended without stopping; its slot is freed", id);
        area_.unregisterSynchroniser(id);
      }
    }
    left = area_.registeredCount();
  }
  // The quit happens after the lock is released.
  if (left <= 0) QGuiApplication::quit();
}

void ClipboardHost::onBus() {
  int fd = -1;
  while (auto message = bus_.receive(fd)) {
    // A nonzero format on kChanged is the asking synchroniser's id, and that synchroniser alone is
    // answered.
    if (message->kind == BusKind::kChanged && message->format != 0) {
      // A synchroniser that has not heard of the clipboard yet asks.
      tellSynchronisers({message->format});
    } else if (message->kind == BusKind::kLocalData && fd >= 0) {
      std::vector<uint8_t> data = localData(localMimeData(), message->format);
      // Data over the limit is replaced by nothing but is still queued, so the asker reads a size
      // of zero instead of waiting.
      if (data.size() > sizeLimit_) {
        clipLog("local data of %zu bytes is more than the limit of %u; not offered", data.size(),
                sizeLimit_);
        data.clear();
      }
      {
        std::lock_guard guard(writeMutex_);
        writes_.emplace_back(fd, std::move(data));
      }
      writeWanted_.notify_one();
      // The descriptor now belongs to the queued job and the writer closes it, so it is not closed
      // below.
      fd = -1;
    }
    // The descriptor of any other message is closed at once.
    if (fd >= 0) ::close(fd);
  }
}

void ClipboardHost::applyAnnouncement() {
  Announcement announcement;
  int32_t registered = 0;
  {
    auto lock = area_.lock();
    if (!lock) return;
    announcement = area_.announcement();
    registered = area_.registeredCount();
  }
  // With nobody registered there is nothing to offer for, so the host ends.
  if (registered <= 0) {
    QGuiApplication::quit();
    return;
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  // An offer needs an owner and at least one format that maps to a MIME type; otherwise any offer
  // of the host's own is taken away.
  const bool offer = !mimeTypesOf(announcement.formats).isEmpty() && announcement.owner != 0;
  for (QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
    if (mode == QClipboard::Selection && !primary_) continue;
    if (offer) {
      // The clipboard takes ownership of the new mime data, whose data is fetched from the owner
      // only when something pastes.
      clipboard->setMimeData(
          new RemoteMimeData(announcement.formats, RemoteFetch(announcement.owner, sizeLimit_),
                             staging_),
          mode);
    } else if (ours(clipboard->mimeData(mode))) {
      clipboard->clear(mode);
    }
  }
}

void ClipboardHost::watch() {
  // The wait index follows this order: 0 stop, 1 die, 2 state changed.
  const kernel::Handle handles[] = {stopEvent_, area_.dieEvent(), area_.stateChangedEvent()};
  while (true) {
    const kernel::WaitResult r = kernel::wait_any(handles, kernel::kInfinite);
    // A failed wait ends the watcher just as the stop event does.
    if (r.status != kernel::WaitStatus::kSignalled || r.index == 0) return;
    if (r.index == 1) {
      // The quit runs on the Qt thread through a queued call.
      QMetaObject::invokeMethod(
          QGuiApplication::instance(), [] { QGuiApplication::quit(); }, Qt::QueuedConnection);
      return;
    }
    // The event stays set until reset: reset it before the offer is made,
    // so a newer announcement sets it again.
    if (auto lock = area_.lock()) kernel::reset_event(area_.stateChangedEvent());
    // applyAnnouncement runs on the Qt thread, which owns the clipboard.
    QMetaObject::invokeMethod(
        this, [this] { applyAnnouncement(); }, Qt::QueuedConnection);
  }
}

void ClipboardHost::write() {
  while (true) {
    std::pair<int, std::vector<uint8_t>> job;
    {
      std::unique_lock guard(writeMutex_);
      writeWanted_.wait(guard, [this] { return stopping_ || !writes_.empty(); });
      // Stopping is checked before the queue, so jobs still waiting are left to the destructor.
      if (stopping_) return;
      job = std::move(writes_.front());
      writes_.pop_front();
    }
    uint8_t size[4];
    // Each answer starts with the 4-byte data size, and a size of zero tells the asker there is no
    // data.
    shared::storeU32(size, uint32_t(job.second.size()));
    // The data follows only when the size went out and there is something to send; each write
    // gives up after 10 seconds.
    if (writeAll(job.first, size, sizeof size, kWriteTimeoutMs) && !job.second.empty()) {
      writeAll(job.first, job.second.data(), job.second.size(), kWriteTimeoutMs);
    }
    ::close(job.first);
  }
}

}  // namespace zel::clipboard
