// The remote files window: the folder tree "Remote Computers" -> machines
// -> drives -> folders at the left, the shown folder's items at the right
// in one of four view modes, with the menus of machines, drives, folders
// and the Connect item. Listings, copies and every other remote operation
// run off the GUI thread.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>

#include "ftbrowser/window/item_id.h"
#include "ftbrowser/window/item_order.h"

class QListView;
class QMenu;
class QMimeData;
class QStackedWidget;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class QAbstractItemView;
class QLabel;

namespace zel::ftbrowser::window {

class CopyProgressDialog;
class FolderLister;
class ItemListModel;
class RemoteRunner;

class RemoteFilesWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit RemoteFilesWindow(QWidget* parent = nullptr);
  ~RemoteFilesWindow() override;

  // Shows a folder (root, machine, drive or folder item).
  void navigate(const RemoteItem& folder);
  // Lists the shown folder again.
  void refresh();
  // Shows the machine at `address`, connecting to it first (standalone)
  // when no session with it exists.
  void openMachine(const std::string& address);
  // Runs one of the menu commands (window_commands.h) on the selection.
  void runCommand(int command);

  const RemoteItem& shown() const { return shown_; }
  ItemListModel* model() const { return model_; }
  QTreeView* detailsView() const { return details_; }
  QListView* iconView() const { return icons_; }
  QTreeWidget* folderTree() const { return tree_; }
  QAbstractItemView* currentView() const;
  int viewMode() const { return viewMode_; }
  bool listing() const;
  // Whether a command of the menus is enabled now.
  bool commandEnabled(int command) const;
  // The items selected in the list (in list order).
  std::vector<RemoteItem> selectedItems() const;
  // Selects the row of the item named `name`; false when none has it.
  bool selectNamed(const std::string& name);

  // Starts a copy of dropped or pasted data into `target` (a drive or
  // folder item of this window); false when the data offers nothing that
  // may go there.
  bool dropInto(const QMimeData& mime, const RemoteItem& target);
  // Downloads remote items into a local folder (the file manager's side of
  // a drag or paste).
  void downloadTo(const std::vector<RemoteItem>& items, const std::filesystem::path& folder);
  // The running copy job's dialog, if any.
  CopyProgressDialog* copyDialog() const { return copyDialog_; }

 signals:
  // A listing of the shown folder ended (0 or its failure).
  void listingDone(int result);
  // A remote operation started from the window ended.
  void operationDone(int result);
  // A copy job's dialog closed.
  void copyDone(int result);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenus();
  void buildViews();
  void setViewMode(int command);
  void headerClicked(int section);
  void activated(const QModelIndex& index);
  void treeSelected(QTreeWidgetItem* node);
  void rowsArrived(std::vector<ListRow>&& rows);
  void listRoot();
  void listDone(int32_t result, const std::string& text);
  void showContextMenu(const QPoint& where);
  void updateCaption();
  void sizeColumns();
  QTreeWidgetItem* nodeFor(const RemoteItem& item) const;
  QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const RemoteItem& item);
  // The item commands work on: the last selected, or the shown folder.
  RemoteItem commandItem() const;
  void showError(const std::string& text);

  // Operations (remote_files_operations.cpp).
  void deleteSelected();
  void renameItem(int row, const std::string& name);
  void newFolder();
  // The in-place edit of a name ended: a new folder is made now.
  void editEnded();
  int newFolderRow() const;
  int rowOf(const RemoteItem& item) const;
  uint8_t shownOstype() const;
  void disconnectMachine();
  void copyToClipboard();
  void pasteFromClipboard();
  bool mayPaste(const QMimeData* offered, const RemoteItem& target) const;
  void startCopy(std::unique_ptr<class CopyJob> job);
  bool handleDrop(QObject* watched, QEvent* event);
  void watchChanges();
  // Asks the agent for the icons of the listed programs and icon files.
  void fetchActualIcons();
  void dropChangeWatch();
  void logActivity(uint32_t bit, uint32_t number, const std::vector<std::string>& inserts);

  QTreeWidget* tree_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QTreeView* details_ = nullptr;
  QListView* icons_ = nullptr;
  QLabel* status_ = nullptr;
  ItemListModel* model_ = nullptr;
  FolderLister* lister_ = nullptr;
  RemoteRunner* runner_ = nullptr;
  RemoteRunner* iconRunner_ = nullptr;
  // Set when the icons being fetched are no longer wanted.
  std::shared_ptr<std::atomic<bool>> iconsStopped_;
  CopyProgressDialog* copyDialog_ = nullptr;
  RemoteItem shown_;
  int viewMode_ = 0;
  uint32_t changeWatch_ = 0;
  // The drag over the list entered with the right button: its drop asks
  // first.
  bool rightDrag_ = false;
  // The folder shown at the end of the list whose name is being edited,
  // before it is made on the agent.
  std::optional<RemoteItem> newFolder_;
};

// The machine item of an address with a connection, as the root lists it.
RemoteItem machineItem(const std::string& address, const std::string& machine,
                       const std::string& user);

}  // namespace zel::ftbrowser::window
