// The window's operations on items: delete, rename, new folder,
// disconnect, the clipboard, drops and copy jobs, change watches.
#include <strings.h>

#include <map>

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTreeView>
#include <QUrl>

#include "ftbrowser/connection/connect.h"
#include "ftbrowser/connection/connection_table.h"
#include "ftbrowser/connection/transport_callback.h"
#include "ftbrowser/exports/export_support.h"
#include "ftbrowser/settings/files_settings.h"
#include "ftbrowser/texts/files_texts.h"
#include "ftbrowser/texts/window_texts.h"
#include "ftbrowser/window/copy_job.h"
#include "ftbrowser/window/copy_progress_dialog.h"
#include "ftbrowser/window/item_list_model.h"
#include "ftbrowser/window/item_order.h"
#include "ftbrowser/window/item_texts.h"
#include "ftbrowser/window/remote_files_window.h"
#include "ftbrowser/window/remote_listing.h"
#include "ftbrowser/window/remote_runner.h"
#include "ftbrowser/window/staged_download.h"
#include "ftbrowser/window/window_connection.h"
#include "ftbrowser/window/window_dialogs.h"
#include "platform/texts/message_format.h"

namespace zel::ftbrowser::window {

namespace fs = std::filesystem;
namespace w = window_text;

namespace {

// Passed to FTDeleteFile as its last argument for every item that deleteSelected removes.
constexpr int32_t kDeleteRecursively = 1;
// Passed to FTRegisterChangeNotification as the argument after the session when watchChanges
// registers the shown folder.
constexpr int32_t kChangeFilter = 7;

// Reloads the files settings on every call and tests one option bit. Each operation asks once on
// the GUI thread and hands the answer to its worker lambda, so a setting changed during the
// operation does not affect it.
bool logging(uint32_t bit) {
  return (loadFilesSettings().options & bit) != 0;
}

// Gives nullopt when the item format is absent, otherwise whatever decodeTransfer yields, which
// can also be nullopt; mayPaste treats a format that is present but does not decode as unusable,
// and does not fall back to local files.
std::optional<ItemTransfer> transferOf(const QMimeData& data) {
  if (!data.hasFormat(QString::fromLatin1(kItemMimeType))) return std::nullopt;
  const QByteArray bytes = data.data(QString::fromLatin1(kItemMimeType));
  return decodeTransfer(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                  static_cast<size_t>(bytes.size())));
}

// Keeps only URLs that name local files, so a drop of web links alone gives an empty list and
// mayPaste refuses it.
std::vector<fs::path> localFilesOf(const QMimeData& data) {
  std::vector<fs::path> files;
  for (const QUrl& url : data.urls()) {
    if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
  }
  return files;
}

// The watches of the shown folders, by notification identifier; touched on
// the GUI thread only.
std::map<uint32_t, QPointer<RemoteFilesWindow>>& watches() {
  // A function-local static, so the map is built on first use. Values are QPointer, so an entry
  // for a destroyed window reads as null.
  static std::map<uint32_t, QPointer<RemoteFilesWindow>> map;
  return map;
}

// Installed by setChangeHandler. The lookup is queued onto qApp's thread so that watches() is read
// where it is written. An unknown identifier, or one whose window is gone, is dropped without
// effect.
void changeNoticed(uint32_t notifyId) {
  // On the receive thread: the GUI thread looks the watch up.
  QMetaObject::invokeMethod(
      qApp,
      [notifyId] {
        auto found = watches().find(notifyId);
        if (found != watches().end() && found->second != nullptr) found->second->refresh();
      },
      Qt::QueuedConnection);
}

// The right-drag menu at the drop: "Copy Here" or "Cancel".
bool copyHereChosen(QWidget* owner, const QPoint& where) {
  // The menu runs its own event loop in exec. Escape, Cancel or a click outside all return
  // something other than `copy`, so only an explicit "Copy Here" returns true.
  QMenu menu(owner);
  menu.setObjectName(QStringLiteral("RightDragMenu"));
  QAction* copy = menu.addAction(QString::fromStdString(std::string(filesText(w::kCopyHere))));
  menu.addAction(QString::fromStdString(std::string(filesText(w::kCancelDrag))));
  menu.setDefaultAction(copy);
  return menu.exec(where) == copy;
}

}  // namespace

// Logs only when `bit` is set and the shown address still has a connection. Missing inserts become
// empty strings, so logFiles always gets three; for example, two inserts give "" as the third.
void RemoteFilesWindow::logActivity(uint32_t bit, uint32_t number,
                                    const std::vector<std::string>& inserts) {
  if (!logging(bit)) return;
  ConnectionRef connection = openConnection(shown_.address);
  if (!connection) return;
  // Bounds-checked access, so a message with fewer inserts than three still formats.
  const auto at = [&](size_t i) { return i < inserts.size() ? inserts[i].c_str() : ""; };
  logFiles(*connection, ZEL_MESSAGE_INFORMATION, number, at(0), at(1), at(2));
}

void RemoteFilesWindow::watchChanges() {
  // No watch is set up unless change monitoring is on and a folder-like item is shown; drives and
  // folders qualify, machines and the root do not.
  if (!logging(setting_bit::kMonitorChanges) || !shown_.folderLike()) return;
  setChangeHandler(&changeNoticed);
  const std::string address = shown_.address;
  const std::string path = fullPath(shown_);
  // Shared so that the worker can write the identifier and the completion callback can read it
  // afterwards.
  auto id = std::make_shared<uint32_t>(0);
  runner_->run(
      [address, path, id] {
        ConnectionRef connection = openConnection(address);
        if (!connection) return int32_t{FTERR_BAD_SESSION};
        return int32_t{FTRegisterChangeNotification(connection->session(), kChangeFilter, 0,
                                                    path.c_str(), id.get())};
      },
      [this, id, path](int32_t result) {
        // An identifier of 0 means no watch, the same meaning changeWatch_ == 0 has in
        // dropChangeWatch.
        if (result != 0 || *id == 0) return;
        // If the user navigated while the registration ran, the identifier is not recorded for
        // this window.
        if (fullPath(shown_) != path) return;  // another folder is shown by now
        changeWatch_ = *id;
        watches()[*id] = this;
      });
}

// Forgets the watch on the GUI thread before the cancel runs, so a notice that arrives late for
// this identifier finds no entry in watches(). The cancel itself runs on the worker with no
// completion callback.
void RemoteFilesWindow::dropChangeWatch() {
  if (changeWatch_ == 0) return;
  const uint32_t id = changeWatch_;
  changeWatch_ = 0;
  watches().erase(id);
  // The address is read before any navigation replaces shown_, which is why navigate calls this
  // first.
  const std::string address = shown_.address;
  runner_->run(
      [address, id] {
        ConnectionRef connection = openConnection(address);
        if (!connection) return int32_t{FTERR_BAD_SESSION};
        return int32_t{FTCancelChangeNotification(connection->session(), id)};
      },
      {});
}

// Drops the watch before deleting. The refresh() at the end lists the folder again, and listDone
// registers a new watch.
void RemoteFilesWindow::deleteSelected() {
  const std::vector<RemoteItem> items = selectedItems();
  if (items.empty() || !confirmDelete(this, items)) return;
  dropChangeWatch();
  const std::string address = shown_.address;
  // Filled on the worker and read only in the completion callback, after the worker has returned.
  auto failures = std::make_shared<std::vector<std::string>>();
  const bool log = logging(setting_bit::kLogDeletions);
  runner_->run(
      [address, items, failures, log] {
        ConnectionRef connection = openConnection(address);
        if (!connection) return int32_t{FTERR_BAD_SESSION};
        // The first engine failure becomes the overall result. For example, results 0, 5 and 7
        // return 5 and store two error texts.
        int32_t first = 0;
        for (const RemoteItem& item : items) {
          const std::string path = fullPath(item);
          const int32_t result =
              FTDeleteFile(connection->session(), path.c_str(), kDeleteRecursively);
          noteEngineResult(*connection, result);
          if (result != 0) {
            // The error is shown and the next item follows.
            failures->push_back(engineErrorText(result));
            if (first == 0) first = result;
            continue;
          }
          if (log)
            logFiles(*connection, ZEL_MESSAGE_INFORMATION, w::kLogDeleted, path.c_str(),
                     connection->computerName().c_str());
        }
        return first;
      },
      [this, failures](int32_t result) {
        // Each failure opens its own non-modal warning box. The refresh runs even when some
        // deletions failed.
        for (const std::string& text : *failures)
          showError(text);
        refresh();
        emit operationDone(result);
      });
}

// Reached through the model's rename handler when an in-place edit commits. An invalid row or an
// unusable name is ignored silently, and the row keeps its old name.
void RemoteFilesWindow::renameItem(int row, const std::string& name) {
  if (row < 0 || row >= model_->rows()) return;
  const RemoteItem item = model_->item(row);
  const char separator = separatorOfItem(item.ostype);
  // A name is one component: no separators, nothing beyond the edit's room.
  if (name.empty() || name.find_first_of("/\\") != std::string::npos ||
      name.find(separator) != std::string::npos ||
      static_cast<int>(name.size()) > nameEditLimit(item, fullPath(shown_))) {
    return;
  }
  // For the pending new folder only the proposed name changes here. editEnded creates the folder
  // under that name.
  if (row == newFolderRow()) {
    // The folder to be made takes the typed name; nothing exists to rename.
    newFolder_->name = name;
    RemoteItem renamed = item;
    renamed.name = name;
    model_->replaceItem(row, std::move(renamed));
    return;
  }
  if (!confirmRename(this, item, name)) return;
  const std::string oldPath = fullPath(item);
  // The item keeps its holding folder; only the last component is replaced.
  const std::string newPath = joinRemote(item.holdingPath, name, separator);
  const bool log = logging(setting_bit::kLogRenames);
  // Error text shared between the worker, which writes it, and the callback, which shows it.
  auto text = std::make_shared<std::string>();
  runner_->run(
      [address = item.address, oldPath, newPath, log, text] {
        ConnectionRef connection = openConnection(address);
        if (!connection) return int32_t{FTERR_BAD_SESSION};
        const int32_t result =
            FTRenameFile(connection->session(), oldPath.c_str(), newPath.c_str());
        noteEngineResult(*connection, result);
        if (result != 0) {
          *text = engineErrorText(result);
        } else if (log) {
          logFiles(*connection, ZEL_MESSAGE_INFORMATION, w::kLogRenamed, oldPath.c_str(),
                   newPath.c_str(), connection->computerName().c_str());
        }
        return result;
      },
      [this, text](int32_t result) {
        if (result != 0) showError(*text);
        refresh();
        emit operationDone(result);
      });
}

void RemoteFilesWindow::newFolder() {
  // Only one new folder can be pending at a time, and only inside a folder-like item.
  if (!shown_.folderLike() || newFolderRow() >= 0) return;
  // The first free name: "New Folder", "New Folder (2)", ...
  std::string name(filesText(w::kNewFolder));
  // This ostype decides how sameName compares names, for example whether case matters. It comes
  // from the first listed row, or from the shown item when the list is empty.
  const uint8_t ostype = model_->rows() > 0 ? model_->item(0).ostype : shownOstype();
  auto taken = [&](const std::string& candidate) {
    for (int row = 0; row < model_->rows(); ++row) {
      if (sameName(model_->item(row).name, candidate, ostype)) return true;
    }
    return false;
  };
  // Tries numbered names from 2 upward. If "New Folder" and the numbered name with 2 are both
  // taken, the name with 3 is used.
  for (int32_t n = 2; taken(name); ++n)
    name = texts::formatMessage(filesText(w::kNewFolderNumbered), {n});
  // The folder is shown at the end of the list with its name edited in
  // place; it is made on the agent when the edit ends (editEnded).
  RemoteItem folder;
  folder.kind = ItemKind::Folder;
  folder.address = shown_.address;
  folder.ostype = ostype;
  folder.name = name;
  folder.holdingPath = fullPath(shown_);
  folder.attributes = kAttributeFolder;
  // Remembered so that rowOf, renameItem and editEnded can find the placeholder row by kind, name
  // and holding path.
  newFolder_ = folder;
  model_->append({folder});
  const QModelIndex index = model_->index(model_->rows() - 1, 0);
  QAbstractItemView* view = currentView();
  view->setCurrentIndex(index);
  view->scrollTo(index);
  // Starts the delegate editor. Its closeEditor signal is queued to editEnded.
  view->edit(index);
}

int RemoteFilesWindow::newFolderRow() const {
  // -1 both when no folder is pending and when its row is no longer listed.
  return newFolder_ ? rowOf(*newFolder_) : -1;
}

// Folder items carry their own ostype. For a drive or other kind it is taken from the connection,
// and 0 is used when there is none.
uint8_t RemoteFilesWindow::shownOstype() const {
  if (shown_.kind == ItemKind::Folder) return shown_.ostype;
  ConnectionRef connection = openConnection(shown_.address);
  return connection ? itemOstype(connection->ostype()) : 0;
}

// Runs after every closed editor, including renames of existing rows, and returns unless a new
// folder is pending. The queued connection lets renameItem store the typed name first.
void RemoteFilesWindow::editEnded() {
  const int row = newFolderRow();
  if (row < 0) return;
  // Also a cancelled edit makes the folder, under the proposed name.
  const RemoteItem folder = *newFolder_;
  // Cleared before the worker starts, so a second closeEditor does not create the folder twice.
  newFolder_.reset();
  const char separator = separatorOfItem(folder.ostype);
  const std::string path = joinRemote(folder.holdingPath, folder.name, separator);
  const bool log = logging(setting_bit::kLogNewFolders);
  auto text = std::make_shared<std::string>();
  auto made = std::make_shared<std::optional<RemoteItem>>();
  runner_->run(
      [address = folder.address, path, log, text, made] {
        ConnectionRef connection = openConnection(address);
        if (!connection) return int32_t{FTERR_BAD_SESSION};
        const int32_t result = FTCreateNewFolder(connection->session(), path.c_str());
        noteEngineResult(*connection, result);
        if (result != 0) {
          *text = engineErrorText(result);
          return result;
        }
        if (log) {
          logFiles(*connection, ZEL_MESSAGE_INFORMATION, w::kLogCreated, path.c_str(),
                   connection->computerName().c_str());
        }
        // The row is bound to the folder as the agent lists it.
        RemoteListing itself = listRemote(*connection, path, 4);
        if (itself.result == 0 && !itself.items.empty()) *made = itself.items.front();
        return result;
      },
      [this, folder, text, made](int32_t result) {
        // The row is looked up again because the list may have changed while the worker ran; -1
        // leaves the model untouched.
        const int at = rowOf(folder);
        if (result != 0) {
          // On failure the placeholder row is removed and the error is shown.
          if (at >= 0) model_->removeRowAt(at);
          showError(*text);
        } else if (at >= 0 && made->has_value()) {
          // Replaces the placeholder with the item as the agent listed it. If that listing failed,
          // the placeholder stays.
          model_->replaceItem(at, std::move(**made));
        }
        emit operationDone(result);
      });
}

// A linear scan that returns the first row matching kind, name and holding path, or -1. Other
// fields, such as size, are not compared.
int RemoteFilesWindow::rowOf(const RemoteItem& item) const {
  for (int row = 0; row < model_->rows(); ++row) {
    const RemoteItem& listed = model_->item(row);
    if (listed.kind == item.kind && listed.name == item.name &&
        listed.holdingPath == item.holdingPath)
      return row;
  }
  return -1;
}

void RemoteFilesWindow::disconnectMachine() {
  const RemoteItem target = commandItem();
  ConnectionRef connection = openConnection(target.address);
  // Only a standalone connection is dropped here. A connection that belongs to another part of the
  // program is left open.
  if (!connection || !connection->standalone()) return;
  ConnectionTable::instance().requestDrop(connection->id());
  // Navigates to a default-constructed item, leaving the machine's contents.
  navigate(RemoteItem{});
}

// With nothing selected, the shown item is copied. Only folders and files are kept, so with a
// drive or machine shown and nothing selected the clipboard is left as it was.
void RemoteFilesWindow::copyToClipboard() {
  std::vector<RemoteItem> items = selectedItems();
  if (items.empty()) items.push_back(shown_);
  std::vector<RemoteItem> copied;
  for (const RemoteItem& item : items) {
    if (item.kind == ItemKind::Folder || item.kind == ItemKind::File) copied.push_back(item);
  }
  if (copied.empty()) return;
  ItemTransfer transfer;
  transfer.items = copied;
  const std::vector<uint8_t> block = encodeTransfer(transfer);
  if (block.empty()) return;
  // The mime object carries the staged items, the encoded transfer and the source machine's name.
  // The name is empty when no connection is open.
  auto* mime = new StagedItemsData(std::move(copied), this);
  mime->setData(QString::fromLatin1(kItemMimeType),
                QByteArray(reinterpret_cast<const char*>(block.data()),
                           static_cast<qsizetype>(block.size())));
  std::string machine;
  if (ConnectionRef connection = openConnection(shown_.address))
    machine = connection->computerName();
  mime->setData(QString::fromLatin1(kItemMachineMimeType), QByteArray::fromStdString(machine));
  QApplication::clipboard()->setMimeData(mime);
}

bool RemoteFilesWindow::mayPaste(const QMimeData* offered, const RemoteItem& target) const {
  // A null `offered` means "test the clipboard", which is how commandEnabled enables Paste.
  const QMimeData* mime = offered != nullptr ? offered : QApplication::clipboard()->mimeData();
  if (mime == nullptr) return false;
  // A file target pastes into the shown folder instead.
  const RemoteItem folder = target.kind == ItemKind::File ? shown_ : target;
  if (!folder.folderLike()) return false;
  if (auto transfer = transferOf(*mime)) {
    // Remote items go only into a folder of their own machine: the agents'
    // addresses are compared, not the names an agent reports for itself.
    return !transfer->items.empty() &&
           std::all_of(transfer->items.begin(), transfer->items.end(), [&](const RemoteItem& item) {
             // Compared without regard to case, so the same agent address in different case counts
             // as one machine.
             return strcasecmp(item.address.c_str(), folder.address.c_str()) == 0;
           });
  }
  if (mime->hasFormat(QString::fromLatin1(kItemMimeType))) return false;  // malformed
  return !localFilesOf(*mime).empty();
}

void RemoteFilesWindow::pasteFromClipboard() {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  const std::vector<RemoteItem> selected = selectedItems();
  // selectedItems is sorted by row, so this is the selected item with the highest row.
  RemoteItem target = selected.empty() ? shown_ : selected.back();
  if (target.kind == ItemKind::File) target = shown_;
  if (mime != nullptr) dropInto(*mime, target);
}

bool RemoteFilesWindow::dropInto(const QMimeData& mime, const RemoteItem& target) {
  // Only one copy job runs at a time per window. The paste test is repeated because both drops and
  // Paste reach this point.
  if (copyDialog_ != nullptr || !mayPaste(&mime, target)) return false;
  const RemoteItem folder = target.kind == ItemKind::File ? shown_ : target;
  ConnectionRef connection = openConnection(folder.address);
  if (!connection) return false;
  if (auto transfer = transferOf(mime)) {
    // Remote items are copied on the agent. Anything else that passed mayPaste is local files,
    // which are uploaded.
    startCopy(CopyJob::remoteCopy(std::move(connection), transfer->items, folder));
    return true;
  }
  startCopy(CopyJob::upload(std::move(connection), localFilesOf(mime), folder));
  return true;
}

void RemoteFilesWindow::downloadTo(const std::vector<RemoteItem>& items, const fs::path& folder) {
  if (items.empty() || copyDialog_ != nullptr) return;
  // The first item's connection serves every item, so all items are expected to come from one
  // machine.
  ConnectionRef connection = openConnection(items.front().address);
  if (!connection) return;
  startCopy(CopyJob::download(std::move(connection), items, folder));
}

void RemoteFilesWindow::startCopy(std::unique_ptr<CopyJob> job) {
  // The dialog takes the job. copyDialog_ stays non-null until jobEnded, and that blocks new
  // copies.
  copyDialog_ = new CopyProgressDialog(std::move(job), this);
  connect(copyDialog_, &CopyProgressDialog::jobEnded, this, [this](int result) {
    // deleteLater because the dialog is still emitting the signal being handled.
    copyDialog_->deleteLater();
    copyDialog_ = nullptr;
    refresh();
    emit copyDone(result);
  });
  copyDialog_->show();
}

// Takes drag events only from the current view's viewport and returns true for every one it
// handles, so the view's built-in drop handling never runs.
bool RemoteFilesWindow::handleDrop(QObject* watched, QEvent* event) {
  QAbstractItemView* view = currentView();
  if (watched != view->viewport()) return false;
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  const QModelIndex index = view->indexAt(drop->position().toPoint());
  RemoteItem target = shown_;
  // A folder-like row under the pointer is the target; anywhere else, the shown folder is the
  // target.
  if (index.isValid() && model_->item(index.row()).folderLike()) target = model_->item(index.row());
  const QMimeData* mime = drop->mimeData();
  const bool fromHere = drop->source() == view;
  // A drag within the list onto the folder it shows copies nothing.
  const bool useful = mime != nullptr && mayPaste(mime, target) && !(fromHere && !index.isValid());
  if (!useful) {
    drop->ignore();
    return true;
  }
  // Whether the right button drags is recorded at DragEnter and kept for the Drop.
  if (type == QEvent::DragEnter) rightDrag_ = (drop->buttons() & Qt::RightButton) != 0;
  if (type == QEvent::Drop && rightDrag_ &&
      !copyHereChosen(this, view->viewport()->mapToGlobal(drop->position().toPoint()))) {
    // When the menu is declined, the drop is accepted with IgnoreAction, so nothing is copied.
    drop->setDropAction(Qt::IgnoreAction);
    drop->accept();
    return true;
  }
  drop->setDropAction(Qt::CopyAction);
  drop->accept();
  // Enter and move events only accept; the copy starts at the Drop.
  if (type == QEvent::Drop) dropInto(*mime, target);
  return true;
}

}  // namespace zel::ftbrowser::window
