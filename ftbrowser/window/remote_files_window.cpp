/*
 * Runs the remote-files main window: a folder tree beside a list, with details or icon views
 * sharing one ItemListModel, showing either the root (listed sessions plus a Connect entry), a
 * machine or a folder. Every change of what is shown goes through navigate(), which clears the
 * change watch, any pending new folder and any icon fetch, resets the model and starts the
 * FolderLister. The lister feeds rowsArrived, which adds rows and tree nodes, and finishes with
 * listDone, which sorts the rows, marks the node, then starts the change watch and icon fetches.
 * Menus, shortcuts and context menus all go through runCommand, which checks commandEnabled again.
 * Engine calls run on RemoteRunner workers, and their completion callbacks update the window.
 */
#include "ftbrowser/window/remote_files_window.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTreeView>
#include <QTreeWidget>

#include "ftbrowser/connection/connect.h"
#include "ftbrowser/settings/files_settings.h"
#include "ftbrowser/texts/files_texts.h"
#include "ftbrowser/texts/window_texts.h"
#include "ftbrowser/window/actual_icons.h"
#include "ftbrowser/window/copy_progress_dialog.h"
#include "ftbrowser/window/folder_lister.h"
#include "ftbrowser/window/item_list_model.h"
#include "ftbrowser/window/item_texts.h"
#include "ftbrowser/window/name_edit_delegate.h"
#include "ftbrowser/window/remote_runner.h"
#include "ftbrowser/window/window_commands.h"
#include "ftbrowser/window/window_connection.h"
#include "ftbrowser/window/window_dialogs.h"
#include "ftbrowser/window/window_views.h"
#include "platform/texts/message_format.h"

namespace zel::ftbrowser::window {

namespace {

namespace w = window_text;

// The tree node role holding the encoded RemoteItem that itemOf decodes.
constexpr int kItemRole = Qt::UserRole + 1;
// Set on a node by listDone once its folder has been listed.
constexpr int kListedRole = Qt::UserRole + 2;

// Each byte is cast to unsigned char before tolower so that high bytes are never passed as
// negative values.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Session record fields are fixed-size arrays that may fill up with no terminator. strnlen stops
// at `size`, so a full field yields exactly `size` characters.
std::string field(const char* text, size_t size) {
  return std::string(text, strnlen(text, size));
}

QByteArray itemBytes(const RemoteItem& item) {
  const std::vector<uint8_t> record = encodeItem(item);
  return QByteArray(reinterpret_cast<const char*>(record.data()),
                    static_cast<qsizetype>(record.size()));
}

// Gives nullopt when the stored bytes do not decode, and the callers then skip that node.
std::optional<RemoteItem> itemOf(const QTreeWidgetItem* node) {
  const QByteArray bytes = node->data(0, kItemRole).toByteArray();
  return decodeItem(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                              static_cast<size_t>(bytes.size())));
}

// Two items name the same folder of the tree.
std::string nodeKey(const RemoteItem& item) {
  // A Machine key leaves the path empty, so two machine items with one address find the same node
  // whatever their other fields hold.
  return std::to_string(static_cast<int>(item.kind)) + '|' + item.address + '|' +
         (item.kind == ItemKind::Machine ? std::string() : fullPath(item));
}

RemoteItem rootItem() {
  RemoteItem root;
  root.kind = ItemKind::Root;
  return root;
}

}  // namespace

// The machine name is lowercased and falls back to the address. The user falls back to the "not
// logged on" text. The caps come from an open connection when one exists.
RemoteItem machineItem(const std::string& address, const std::string& machine,
                       const std::string& user) {
  RemoteItem item;
  item.kind = ItemKind::Machine;
  item.address = address;
  item.machineName = lowered(machine.empty() ? address : machine);
  item.userName = user.empty() ? std::string(filesText(w::kNotLoggedOn)) : user;
  if (ConnectionRef connection = openConnection(address)) item.caps = connection->caps();
  return item;
}

RemoteFilesWindow::RemoteFilesWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("KVFTWindow"));
  // The model exists before the lister and views because their callbacks and setModel use it.
  // navigate(rootItem()) runs last because it touches the header, the tree and status_.
  model_ = new ItemListModel(this);
  model_->setOwner(this);
  model_->setRenameHandler([this](int row, const std::string& name) { renameItem(row, name); });
  lister_ = new FolderLister(
      [this](std::vector<ListRow>&& rows) { rowsArrived(std::move(rows)); },
      [this](int32_t result, const std::string& text) { listDone(result, text); }, this);
  runner_ = new RemoteRunner(this);
  iconRunner_ = new RemoteRunner(this);
  buildViews();
  buildMenus();
  resize(900, 560);
  navigate(rootItem());
}

// The copy dialog goes first. The lister is deleted before the model that its callbacks fill.
// Setting iconsStopped_ makes queued icon work return early before the icon runner is destroyed.
RemoteFilesWindow::~RemoteFilesWindow() {
  delete copyDialog_;
  copyDialog_ = nullptr;
  // Listers and the runner join their workers before the model goes.
  delete lister_;
  lister_ = nullptr;
  if (iconsStopped_) iconsStopped_->store(true);
  delete iconRunner_;
  iconRunner_ = nullptr;
  delete runner_;
  runner_ = nullptr;
}

// Asks only when actual icons are enabled. The previous batch is stopped through its shared flag
// and a fresh flag is made, so a slow icon from an earlier folder is never applied.
void RemoteFilesWindow::fetchActualIcons() {
  if ((loadFilesSettings().options & setting_bit::kActualIcons) == 0) return;
  if (iconsStopped_) iconsStopped_->store(true);
  iconsStopped_ = std::make_shared<std::atomic<bool>>(false);
  size_t asked = 0;
  // At most kActualIconsMost requests are made per listing, counting only rows that
  // wantsActualIcon accepts.
  for (int row = 0; row < model_->rows() && asked < kActualIconsMost; ++row) {
    const RemoteItem& item = model_->item(row);
    if (!wantsActualIcon(item)) continue;
    ++asked;
    auto image = std::make_shared<QImage>();
    const std::string path = fullPath(item);
    // Each icon is asked for on the icons' worker and shown when it comes,
    // unless another folder is shown by then.
    iconRunner_->run(
        [address = item.address, path, image, stopped = iconsStopped_] {
          // The flag is checked before the fetch, and checked again in the callback, because
          // navigate can set it in between.
          if (stopped->load()) return int32_t{-1};
          *image = fetchActualIcon(address, path);
          return int32_t{image->isNull() ? -1 : 0};
        },
        [this, path, image, stopped = iconsStopped_](int32_t result) {
          if (result == 0 && !stopped->load())
            model_->setActualIcon(path, QIcon(QPixmap::fromImage(*image)));
        });
  }
}

void RemoteFilesWindow::buildViews() {
  auto* splitter = new QSplitter(this);
  tree_ = new QTreeWidget(splitter);
  tree_->setObjectName(QStringLiteral("FolderTree"));
  tree_->setHeaderHidden(true);
  stack_ = new QStackedWidget(splitter);
  details_ = new QTreeView(stack_);
  details_->setObjectName(QStringLiteral("DetailsView"));
  icons_ = new QListView(stack_);
  icons_->setObjectName(QStringLiteral("IconView"));
  // Both views share the model, the delegate and the event filters. The filters route drags
  // through eventFilter to handleDrop.
  for (QAbstractItemView* view :
       {static_cast<QAbstractItemView*>(details_), static_cast<QAbstractItemView*>(icons_)}) {
    view->setModel(model_);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Editing starts only from the edit key or from the Rename command's explicit edit(), never
    // from a click.
    view->setEditTriggers(QAbstractItemView::EditKeyPressed);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setDragEnabled(true);
    view->setAcceptDrops(true);
    view->setDropIndicatorShown(true);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDefaultDropAction(Qt::CopyAction);
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
    // The delegate limits name length with the same nameEditLimit rule that renameItem checks.
    auto* names = new NameEditDelegate(
        [this](const QModelIndex& index) {
          return nameEditLimit(model_->item(index.row()), fullPath(shown_));
        },
        view);
    view->setItemDelegate(names);
    // Queued so that the delegate has committed the typed name through renameItem before editEnded
    // reads newFolder_.
    connect(
        names, &QAbstractItemDelegate::closeEditor, this, [this] { editEnded(); },
        Qt::QueuedConnection);
    connect(view, &QAbstractItemView::activated, this, &RemoteFilesWindow::activated);
    connect(view, &QWidget::customContextMenuRequested, this, &RemoteFilesWindow::showContextMenu);
  }
  details_->setRootIsDecorated(false);
  details_->setItemsExpandable(false);
  details_->setUniformRowHeights(true);
  // The view does not sort; headerClicked and setViewMode sort the model.
  details_->setSortingEnabled(false);
  details_->header()->setSectionsClickable(true);
  details_->header()->setSortIndicatorShown(true);
  connect(details_->header(), &QHeaderView::sectionClicked, this,
          &RemoteFilesWindow::headerClicked);
  icons_->setUniformItemSizes(true);
  stack_->addWidget(details_);
  stack_->addWidget(icons_);
  splitter->setStretchFactor(1, 3);
  setCentralWidget(splitter);
  status_ = new QLabel(this);
  statusBar()->addWidget(status_, 1);

  QTreeWidgetItem* root = addNode(nullptr, rootItem());
  tree_->addTopLevelItem(root);
  connect(tree_, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* node, int) { treeSelected(node); });
  connect(tree_, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* node, int) { treeSelected(node); });
  // The window starts in details mode, and setViewMode also sorts for that mode.
  setViewMode(command::kDetails);
}

void RemoteFilesWindow::buildMenus() {
  // Each action stores its command number as data. The aboutToShow handlers use it to refresh
  // enabled and checked states, and actions without data, such as Close, are skipped.
  auto add = [this](QMenu* menu, int number, const QString& text, const QKeySequence& keys = {}) {
    QAction* action = menu->addAction(text);
    action->setData(number);
    action->setShortcut(keys);
    action->setObjectName(QStringLiteral("command%1").arg(number));
    connect(action, &QAction::triggered, this, [this, number] { runCommand(number); });
    return action;
  };
  QMenu* file = menuBar()->addMenu(tr("&File"));
  add(file, command::kConnect, tr("&Connect..."));
  add(file, command::kRun, tr("&Run..."));
  add(file, command::kDisconnect, tr("&Disconnect"));
  file->addSeparator();
  add(file, command::kNewFolder, tr("C&reate Folder"));
  add(file, command::kDelete, tr("&Delete"), QKeySequence::Delete);
  add(file, command::kRename, tr("R&ename"), QKeySequence(Qt::Key_F2));
  add(file, command::kProperties, tr("Pr&operties"), QKeySequence(Qt::ALT | Qt::Key_Return));
  file->addSeparator();
  file->addAction(tr("&Close"), this, &QWidget::close);
  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  add(edit, command::kCopy, tr("&Copy\tCtrl+C"), QKeySequence::Copy);
  add(edit, command::kPaste, tr("&Paste\tCtrl+V"), QKeySequence::Paste);
  add(edit, command::kSelectAll, tr("Select &All"), QKeySequence::SelectAll);
  QMenu* view = menuBar()->addMenu(tr("&View"));
  auto* modes = new QActionGroup(this);
  for (auto [number, text] :
       {std::pair{command::kLargeIcons, tr("Lar&ge Icons")},
        std::pair{command::kSmallIcons, tr("S&mall Icons")}, std::pair{command::kList, tr("&List")},
        std::pair{command::kDetails, tr("&Details")}}) {
    QAction* action = add(view, number, text);
    action->setCheckable(true);
    action->setChecked(number == viewMode_);
    modes->addAction(action);
  }
  view->addSeparator();
  add(view, command::kUp, tr("&Up One Level"), QKeySequence(Qt::Key_Backspace));
  add(view, command::kRefresh, tr("&Refresh"), QKeySequence::Refresh);
  QMenu* tools = menuBar()->addMenu(tr("&Tools"));
  add(tools, command::kSettings, tr("&Settings..."));
  // States are computed each time a menu opens, not kept live. A shortcut on a stale action still
  // passes through runCommand's check.
  for (QMenu* menu : {file, edit, view, tools}) {
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
      for (QAction* action : menu->actions()) {
        if (!action->data().isValid()) continue;
        const int number = action->data().toInt();
        action->setEnabled(commandEnabled(number));
        if (action->isCheckable()) action->setChecked(number == viewMode_);
      }
    });
  }
}

QAbstractItemView* RemoteFilesWindow::currentView() const {
  // Every mode other than Details shows the icon list, which applyViewMode configures.
  return viewMode_ == command::kDetails ? static_cast<QAbstractItemView*>(details_)
                                        : static_cast<QAbstractItemView*>(icons_);
}

void RemoteFilesWindow::setViewMode(int number) {
  applyViewMode(icons_, number);
  viewMode_ = number;
  stack_->setCurrentWidget(number == command::kDetails ? static_cast<QWidget*>(details_)
                                                       : static_cast<QWidget*>(icons_));
  model_->sortRows(number == command::kDetails);
}

void RemoteFilesWindow::headerClicked(int section) {
  // The state returned by SortState::process() is shared, and navigate also reads it to restore
  // the indicator.
  SortState& state = SortState::process();
  state.click(section);
  details_->header()->setSortIndicator(
      state.column(), state.ascending(state.column()) ? Qt::AscendingOrder : Qt::DescendingOrder);
  model_->sortRows(viewMode_ == command::kDetails);
}

bool RemoteFilesWindow::listing() const {
  return lister_->running();
}

QTreeWidgetItem* RemoteFilesWindow::addNode(QTreeWidgetItem* parent, const RemoteItem& item) {
  auto* node = new QTreeWidgetItem;
  node->setText(0, QString::fromStdString(displayName(item)));
  node->setIcon(0, itemIcon(item));
  // The encoded item lets treeSelected and listRoot recover the item. The key in Qt::UserRole is
  // what nodeFor matches.
  node->setData(0, kItemRole, itemBytes(item));
  node->setData(0, Qt::UserRole, QString::fromStdString(nodeKey(item)));
  // The expand indicator shows until listDone finds the listed folder has no child nodes.
  node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  if (parent != nullptr) parent->addChild(node);
  return node;
}

QTreeWidgetItem* RemoteFilesWindow::nodeFor(const RemoteItem& item) const {
  const QString key = QString::fromStdString(nodeKey(item));
  // Walks the whole tree and returns the first node with an equal key, or null.
  for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it) {
    if ((*it)->data(0, Qt::UserRole).toString() == key) return *it;
  }
  return nullptr;
}

void RemoteFilesWindow::navigate(const RemoteItem& folder) {
  // The watch is dropped while shown_ still names the old folder, because dropChangeWatch reads
  // its address.
  dropChangeWatch();
  newFolder_.reset();
  // Stops icon callbacks of the previous folder; fetchActualIcons makes a new flag after listing.
  if (iconsStopped_) iconsStopped_->store(true);
  iconsStopped_.reset();
  shown_ = folder;
  lister_->stop();
  // A drive uses folder columns.
  model_->reset(folder.kind == ItemKind::Drive ? ItemKind::Folder : folder.kind);
  model_->setSourceMachine(std::string());
  details_->header()->setSortIndicator(SortState::process().column(),
                                       SortState::process().ascending(SortState::process().column())
                                           ? Qt::AscendingOrder
                                           : Qt::DescendingOrder);
  sizeColumns();
  if (QTreeWidgetItem* node = nodeFor(folder)) {
    tree_->setCurrentItem(node);
    node->setExpanded(true);
  }
  updateCaption();
  // The root is listed synchronously from the session table; the lister is not used.
  if (folder.kind == ItemKind::Root) {
    listRoot();
    return;
  }
  if (ConnectionRef connection = openConnection(folder.address))
    model_->setSourceMachine(connection->computerName());
  status_->setText(tr("Listing..."));
  lister_->start(folder);
}

// Each width is (header text width + 12) × times + extra. For example, a 40-pixel title with {2,
// 15} gives 52 × 2 + 15 = 119.
void RemoteFilesWindow::sizeColumns() {
  // Widths in multiples of each header's own text width (and a margin).
  const QFontMetrics metrics(details_->header()->font());
  const ItemKind kind = shown_.kind == ItemKind::Drive ? ItemKind::Folder : shown_.kind;
  struct Width {
    int times;
    int extra;
  };
  std::vector<Width> widths;
  if (kind == ItemKind::Root) {
    widths = {{4, 0}, {3, 0}, {4, 0}};
  } else if (kind == ItemKind::Machine) {
    widths = {{4, 0}, {1, 15}, {1, 15}};
  } else {
    widths = {{4, 0}, {3, 0}, {2, 15}, {2, 5}, {1, 15}};
  }
  for (int column = 0; column < model_->columnCount() && column < static_cast<int>(widths.size());
       ++column) {
    const QString title = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    const Width w = widths[static_cast<size_t>(column)];
    details_->header()->resizeSection(column,
                                      (metrics.horizontalAdvance(title) + 12) * w.times + w.extra);
  }
}

// Lists the shown item again through navigate, which resets the watch, icons and any pending new
// folder.
void RemoteFilesWindow::refresh() {
  navigate(shown_);
}

void RemoteFilesWindow::listRoot() {
  std::vector<RemoteItem> items;
  QTreeWidgetItem* root = nodeFor(rootItem());
  std::vector<std::string> listed;
  for (const ZelClientListRecord& session : listedSessions()) {
    const std::string address = field(session.address, sizeof session.address);
    // Sessions without an address are skipped, and sessions repeating an address add no second
    // row.
    if (address.empty()) continue;
    if (std::find(listed.begin(), listed.end(), address) != listed.end()) continue;
    listed.push_back(address);
    items.push_back(machineItem(address, field(session.machineName, sizeof session.machineName),
                                field(session.userName, sizeof session.userName)));
  }
  // Machines whose session went away leave the tree.
  for (int i = root->childCount() - 1; i >= 0; --i) {
    const auto item = itemOf(root->child(i));
    if (item && std::find(listed.begin(), listed.end(), item->address) == listed.end())
      delete root->takeChild(i);
  }
  for (const RemoteItem& item : items) {
    if (nodeFor(item) == nullptr) addNode(root, item);
  }
  // The Connect entry is added to the rows only, never to the tree.
  RemoteItem connectItem;
  connectItem.kind = ItemKind::Connect;
  items.push_back(connectItem);
  model_->append(std::move(items));
  model_->sortRows();
  status_->setText(QString());
  emit listingDone(0);
}

// Folder-like rows get tree nodes under the shown node, when it has one, unless a node with their
// key already exists.
void RemoteFilesWindow::rowsArrived(std::vector<ListRow>&& rows) {
  if (QTreeWidgetItem* node = nodeFor(shown_)) {
    for (const ListRow& row : rows) {
      if (row.item.folderLike() && nodeFor(row.item) == nullptr) addNode(node, row.item);
    }
  }
  model_->appendRows(std::move(rows));
  status_->setText(tr("%1 items").arg(model_->rows()));
}

// Rows are sorted once when the listing ends. The watch and icon fetches start only after a
// successful listing of a folder-like item.
void RemoteFilesWindow::listDone(int32_t result, const std::string& text) {
  model_->sortRows();
  status_->setText(tr("%1 items").arg(model_->rows()));
  if (QTreeWidgetItem* node = nodeFor(shown_)) {
    node->setData(0, kListedRole, true);
    if (node->childCount() == 0)
      node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
  }
  if (result != 0) {
    showError(text);
  } else if (shown_.folderLike()) {
    watchChanges();
    fetchActualIcons();
  }
  if (ConnectionRef connection = openConnection(shown_.address))
    model_->setSourceMachine(connection->computerName());
  updateCaption();
  emit listingDone(result);
}

void RemoteFilesWindow::treeSelected(QTreeWidgetItem* node) {
  if (node == nullptr) return;
  if (auto item = itemOf(node)) {
    // Selecting the node already shown does not list it again.
    if (nodeKey(*item) != nodeKey(shown_)) navigate(*item);
  }
}

void RemoteFilesWindow::activated(const QModelIndex& index) {
  if (!index.isValid()) return;
  const RemoteItem item = model_->item(index.row());
  switch (item.kind) {
    case ItemKind::Connect:
      runCommand(command::kConnect);
      return;
    case ItemKind::File:
      // A file is offered to the run dialog only when canRun accepts it; otherwise activation does
      // nothing.
      if (canRun(item)) showRunDialog(this, item.address, fullPath(item));
      return;
    default:
      if (item.kind == ItemKind::Machine || item.folderLike()) {
        // A node is added under the shown node before navigating, so navigate finds it and selects
        // it in the tree.
        if (QTreeWidgetItem* parent = nodeFor(shown_); parent != nullptr && !nodeFor(item))
          addNode(parent, item);
        navigate(item);
      }
      return;
  }
}

void RemoteFilesWindow::updateCaption() {
  QString caption = QString::fromStdString(displayName(rootItem()));
  // Folder-like items show their path and machine name, falling back to the address; a machine
  // shows its display name; anything else shows the root's name.
  if (shown_.folderLike()) {
    std::string machine = shown_.address;
    if (ConnectionRef connection = openConnection(shown_.address))
      machine = connection->computerName();
    caption = QString::fromStdString(
        texts::formatMessage(filesText(w::kContents), {fullPath(shown_), machine}));
  } else if (shown_.kind == ItemKind::Machine) {
    caption = QString::fromStdString(displayName(shown_));
  }
  setWindowTitle(caption);
}

RemoteItem RemoteFilesWindow::commandItem() const {
  std::vector<RemoteItem> selected = selectedItems();
  // The selected item with the highest row, or the shown item when nothing is selected.
  return selected.empty() ? shown_ : selected.back();
}

std::vector<RemoteItem> RemoteFilesWindow::selectedItems() const {
  std::vector<int> rows;
  // selectedRows(0) reports only rows with every column selected, which the icon view does not
  // produce. The fallback collects the distinct rows of the selected indexes.
  for (const QModelIndex& index : currentView()->selectionModel()->selectedRows(0))
    rows.push_back(index.row());
  if (rows.empty()) {
    for (const QModelIndex& index : currentView()->selectionModel()->selectedIndexes())
      if (std::find(rows.begin(), rows.end(), index.row()) == rows.end())
        rows.push_back(index.row());
  }
  // Sorted ascending, so commandItem and pasteFromClipboard take the bottom-most selection.
  std::sort(rows.begin(), rows.end());
  std::vector<RemoteItem> items;
  for (int row : rows)
    items.push_back(model_->item(row));
  return items;
}

bool RemoteFilesWindow::selectNamed(const std::string& name) {
  // A name that is not listed returns false and leaves the selection unchanged.
  const int row = model_->rowNamed(name);
  if (row < 0) return false;
  const QModelIndex index = model_->index(row, 0);
  currentView()->setCurrentIndex(index);
  currentView()->selectionModel()->select(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  return true;
}

bool RemoteFilesWindow::commandEnabled(int number) const {
  const std::vector<RemoteItem> selected = selectedItems();
  const RemoteItem target = commandItem();
  switch (number) {
    case command::kNewFolder:
      return shown_.folderLike();
    case command::kDelete:
    case command::kRename:
      // Every selected item must be a folder or file. A single drive or machine in the selection
      // disables Delete and Rename.
      return !selected.empty() &&
             std::all_of(selected.begin(), selected.end(), [](const RemoteItem& i) {
               return i.kind == ItemKind::Folder || i.kind == ItemKind::File;
             });
    case command::kCopy:
      return shown_.folderLike() || target.kind == ItemKind::Folder ||
             target.kind == ItemKind::File;
    case command::kPaste:
      return mayPaste(nullptr, selected.empty() ? shown_ : selected.back());
    case command::kRun:
      return runAllowed(target);
    case command::kDisconnect:
      return target.kind == ItemKind::Machine && standaloneConnection(target.address);
    case command::kProperties:
      return target.kind != ItemKind::Root && target.kind != ItemKind::Connect;
    case command::kUp:
      return shown_.kind != ItemKind::Root;
    // Settings, Connect, Select All, Refresh and the view modes are always enabled.
    default:
      return true;
  }
}

void RemoteFilesWindow::runCommand(int number) {
  // Repeats the check, so a shortcut whose action looked enabled does nothing when the command no
  // longer applies.
  if (!commandEnabled(number)) return;
  switch (number) {
    case command::kSettings:
      if (showSettingsDialog(this)) refresh();
      return;
    case command::kConnect:
      if (auto address = showConnectDialog(this)) openMachine(*address);
      return;
    case command::kDisconnect:
      disconnectMachine();
      return;
    case command::kDelete:
      deleteSelected();
      return;
    case command::kRename: {
      const QModelIndex index = currentView()->currentIndex();
      // Edits column 0 of the current row, so renameItem receives that row through the model.
      if (index.isValid()) currentView()->edit(model_->index(index.row(), 0));
      return;
    }
    case command::kProperties:
      showProperties(this, commandItem());
      return;
    case command::kCopy:
      copyToClipboard();
      return;
    case command::kPaste:
      pasteFromClipboard();
      return;
    case command::kLargeIcons:
    case command::kSmallIcons:
    case command::kList:
    case command::kDetails:
      setViewMode(number);
      return;
    case command::kNewFolder:
      newFolder();
      return;
    case command::kRun: {
      const RemoteItem target = commandItem();
      // Falls back to the shown address for items without one, such as the root. A path is passed
      // only for a file.
      showRunDialog(this, target.address.empty() ? shown_.address : target.address,
                    target.kind == ItemKind::File ? fullPath(target) : std::string());
      return;
    }
    case command::kSelectAll:
      currentView()->selectAll();
      return;
    case command::kRefresh:
      refresh();
      return;
    case command::kUp:
      // Goes to the tree parent of the shown node, or to the root when the shown item has no
      // parent node.
      if (QTreeWidgetItem* node = nodeFor(shown_); node != nullptr && node->parent() != nullptr)
        treeSelected(node->parent());
      else
        navigate(rootItem());
      return;
    default:
      return;
  }
}

void RemoteFilesWindow::showContextMenu(const QPoint& where) {
  QAbstractItemView* view = currentView();
  const QModelIndex index = view->indexAt(where);
  // Right-clicking an unselected row selects only that row, so the commands act on what was
  // clicked. A selected row keeps the whole selection.
  if (index.isValid() && !view->selectionModel()->isSelected(index)) {
    view->selectionModel()->select(index,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  const RemoteItem item = index.isValid() ? model_->item(index.row()) : shown_;
  QMenu menu(this);
  auto add = [&](int number, const QString& text) {
    QAction* action = menu.addAction(text);
    action->setEnabled(commandEnabled(number));
    connect(action, &QAction::triggered, this, [this, number] { runCommand(number); });
  };
  // The menu depends on the kind under the pointer, or on the shown item when the pointer is over
  // empty space. Other kinds open no menu.
  switch (item.kind) {
    case ItemKind::Machine:
      add(command::kRun, tr("&Run..."));
      add(command::kDisconnect, tr("&Disconnect"));
      add(command::kProperties, tr("&Properties"));
      break;
    case ItemKind::Drive:
      add(command::kRun, tr("&Run..."));
      add(command::kPaste, tr("&Paste\tCtrl+V"));
      add(command::kNewFolder, tr("Create New Folder"));
      add(command::kProperties, tr("P&roperties"));
      break;
    case ItemKind::Folder:
    case ItemKind::File:
      add(command::kRun, tr("&Run..."));
      add(command::kCopy, tr("&Copy\tCtrl+C"));
      add(command::kPaste, tr("&Paste\tCtrl+V"));
      add(command::kNewFolder, tr("C&reate Folder"));
      add(command::kDelete, tr("&Delete"));
      add(command::kRename, tr("R&ename"));
      add(command::kProperties, tr("Pr&operties"));
      break;
    case ItemKind::Connect:
    case ItemKind::Root:
      add(command::kSettings, tr("&Settings..."));
      break;
    default:
      return;
  }
  menu.exec(view->viewport()->mapToGlobal(where));
}

void RemoteFilesWindow::showError(const std::string& text) {
  // Empty text shows nothing, which is how callers without an error pass through.
  if (text.empty()) return;
  auto* box = new QMessageBox(QMessageBox::Warning,
                              QString::fromStdString(std::string(filesText(text_number::kCaption))),
                              QString::fromStdString(text), QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setObjectName(QStringLiteral("FilesError"));
  // Opens the box non-modally, so several errors can be open at once, and each one is deleted when
  // it closes.
  box->open();
}

void RemoteFilesWindow::openMachine(const std::string& address) {
  status_->setText(tr("Connecting to %1...").arg(QString::fromStdString(address)));
  RemoteItem machine = machineItem(address, std::string(), std::string());
  // The connection is made on the worker; the root then lists the session.
  runner_->run(
      [address] {
        int32_t error = 0;
        ConnectionRef connection = windowConnection(address, &error, nullptr);
        return connection ? 0 : (error != 0 ? error : -1);
      },
      [this, address](int32_t result) {
        if (result != 0) {
          status_->setText(QString());
          showError(connectErrorText(result));
          navigate(rootItem());
          emit listingDone(result);
          return;
        }
        // Lists the root synchronously, then opens the machine row whose address matches the
        // connection's formatted form. If no row matches, the root stays shown.
        navigate(rootItem());
        ConnectionRef connection = openConnection(address);
        const std::string formatted = connection ? connection->address() : address;
        for (int row = 0; row < model_->rows(); ++row) {
          if (model_->item(row).kind == ItemKind::Machine &&
              model_->item(row).address == formatted) {
            const RemoteItem found = model_->item(row);
            navigate(found);
            return;
          }
        }
      });
}

bool RemoteFilesWindow::eventFilter(QObject* watched, QEvent* event) {
  // Drag events go to handleDrop first; everything else gets the base handling.
  if (handleDrop(watched, event)) return true;
  return QMainWindow::eventFilter(watched, event);
}

void RemoteFilesWindow::closeEvent(QCloseEvent* event) {
  // Rejects a running copy dialog before the window closes.
  if (copyDialog_ != nullptr) copyDialog_->reject();
  QMainWindow::closeEvent(event);
}

}  // namespace zel::ftbrowser::window
