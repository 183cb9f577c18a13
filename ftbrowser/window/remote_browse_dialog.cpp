/*
 * A modal picker for a program file on one remote machine, shaped like the local Open dialog. Its
 * Look in combo mirrors entries_, a tree flattened by indent with the machine at index 0, and
 * current_ points to the entry whose children the list shows. Listing runs on a FolderLister
 * worker that feeds rows into one ItemListModel shared by the list and details views, with the
 * file filter applied to files only. Typed paths are resolved part by part on a RemoteRunner
 * worker, and their folders are added to the tree when the result comes back. choose() sets
 * result_, which browseForProgram returns once the dialog is accepted.
 */
#include "ftbrowser/window/remote_browse_dialog.h"

#include <strings.h>

#include <algorithm>
#include <memory>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "ftbrowser/texts/files_texts.h"
#include "ftbrowser/texts/window_texts.h"
#include "ftbrowser/window/folder_lister.h"
#include "ftbrowser/window/item_list_model.h"
#include "ftbrowser/window/item_texts.h"
#include "ftbrowser/window/name_filter.h"
#include "ftbrowser/window/remote_files_window.h"
#include "ftbrowser/window/remote_listing.h"
#include "ftbrowser/window/remote_runner.h"
#include "ftbrowser/window/window_commands.h"
#include "ftbrowser/window/window_dialogs.h"
#include "ftbrowser/window/window_views.h"

namespace zel::ftbrowser::window {

namespace {

namespace w = window_text;

// The starting filter and the one the Programs file type brings back.
constexpr char kProgramsFilter[] = "*.EXE;*.COM;*.BAT";
constexpr char kAllFilesFilter[] = "*.*";
constexpr int kProgramsType = 0;
constexpr int kAllFilesType = 1;
// The longest remote path the browser hands back.
constexpr size_t kResultMost = 1024;
// Passed to listRemote so the path lookup sees every kind of child.
constexpr int32_t kListEverything = 0;

QString textOf(uint32_t number) {
  return QString::fromStdString(std::string(filesText(number)));
}

// Filters typed by the user are kept in upper case, matching the built-in ones; the cast keeps
// toupper defined for bytes above 127.
std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Case-insensitive compare of whole texts, so "c:\tools" equals "C:\Tools".
bool sameText(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Whether `item` is the part `part` of a typed path: drives by their
// letter and ':' (or their label and ':'), others by their shown name.
bool isPart(const RemoteItem& item, const std::string& part) {
  // A drive with a letter matches only a two-character part: 'c:' matches letter C. A drive
  // without a letter matches its label followed by ':'.
  if (item.kind == ItemKind::Drive) {
    if (item.letter != 0)
      return part.size() == 2 && part[1] == ':' &&
             sameText(part.substr(0, 1), std::string(1, item.letter));
    return sameText(part, item.label + ":");
  }
  return sameText(part, displayName(item));
}

// Splits on both '\' and '/', dropping empty parts: "C:\Tools\" gives {"C:", "Tools"}, and
// "\\host" gives {"host"}.
std::vector<std::string> pathParts(const std::string& path) {
  std::vector<std::string> parts;
  size_t from = 0;
  // When from reaches the end, the last substr is empty and find returns npos, which ends the
  // loop.
  while (from <= path.size()) {
    const size_t cut = path.find_first_of("\\/", from);
    const std::string part = path.substr(from, cut == std::string::npos ? cut : cut - from);
    if (!part.empty()) parts.push_back(part);
    if (cut == std::string::npos) break;
    from = cut + 1;
  }
  return parts;
}

}  // namespace

RemoteBrowseDialog::RemoteBrowseDialog(ConnectionRef connection, const std::string& initial,
                                       QWidget* parent)
    : QDialog(parent), connection_(std::move(connection)) {
  setObjectName(QStringLiteral("RemoteBrowse"));
  setWindowTitle(textOf(w::kBrowseTitle));
  // The dialog's own order: by name, every direction flag set.
  for (int position = 0; position < kSortPositions; ++position)
    sortState_.setAscending(position, true);
  // The model reads the dialog's own sort state, not the main window's.
  model_ = new ItemListModel(this);
  model_->setSortState(&sortState_);
  model_->setOwner(this);
  // Rows arrive in batches and are appended unsorted; only when a listing ends are they sorted, by
  // the current view's rules, and listingDone is emitted.
  lister_ =
      new FolderLister([this](std::vector<ListRow>&& rows) { model_->appendRows(std::move(rows)); },
                       [this](int32_t result, const std::string&) {
                         model_->sortRows(details_);
                         emit listingDone(result);
                       },
                       this);
  // The lister holds its own reference to the connection rather than sharing connection_.
  lister_->useConnection(ConnectionRef(CConnection::acquire(connection_.get())));
  runner_ = new RemoteRunner(this);
  buildControls();

  // The machine is entry 0 with indent 0, the root every later entry hangs under; upOneLevel stops
  // there.
  machine_ = machineItem(connection_->address(), connection_->computerName(), std::string());
  entries_.push_back({machine_, 0});
  lookIn_->addItem(itemIcon(machine_), QString::fromStdString(displayName(machine_)));
  filter_ = kProgramsFilter;
  // Lists the machine's drives before any initial path is looked up.
  showEntry(0);
  // mayClose is false, so an initial file path selects the file and shows its folder instead of
  // closing the dialog at once.
  if (!initial.empty()) typedPath(initial, false);
  fileName_->setFocus();
}

// Deleting a Qt child removes it from the dialog's children, so the later cleanup of the children
// does not delete these two again.
RemoteBrowseDialog::~RemoteBrowseDialog() {
  // The workers end before the model and the connection go.
  delete lister_;
  lister_ = nullptr;
  delete runner_;
  runner_ = nullptr;
}

void RemoteBrowseDialog::buildControls() {
  auto* layout = new QGridLayout(this);
  auto* lookInLabel = new QLabel(tr("Look &in:"), this);
  lookIn_ = new QComboBox(this);
  lookIn_->setObjectName(QStringLiteral("LookIn"));
  lookIn_->setMinimumContentsLength(30);
  lookInLabel->setBuddy(lookIn_);
  auto* tools = new QToolBar(this);
  // Each tool action gets the text number in its object name, such as "tool" followed by that
  // number, so it can be found by name.
  auto tool = [&](uint32_t number, QStyle::StandardPixmap icon, auto slot) {
    QAction* action = tools->addAction(style()->standardIcon(icon), textOf(number));
    action->setToolTip(textOf(number));
    action->setObjectName(QStringLiteral("tool%1").arg(number));
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  tool(w::kUpOneLevel, QStyle::SP_FileDialogToParent, [this] { upOneLevel(); });
  tools->addSeparator();
  tool(w::kViewList, QStyle::SP_FileDialogListView, [this] { setDetails(false); });
  tool(w::kViewDetails, QStyle::SP_FileDialogDetailedView, [this] { setDetails(true); });
  layout->addWidget(lookInLabel, 0, 0);
  layout->addWidget(lookIn_, 0, 1);
  layout->addWidget(tools, 0, 2);

  stack_ = new QStackedWidget(this);
  icons_ = new QListView(stack_);
  icons_->setObjectName(QStringLiteral("BrowseList"));
  detailsView_ = new QTreeView(stack_);
  detailsView_->setObjectName(QStringLiteral("BrowseDetails"));
  detailsView_->setRootIsDecorated(false);
  detailsView_->setUniformRowHeights(true);
  applyViewMode(icons_, command::kList);
  // Both views share one model and one setup; which one shows is decided by details_ through
  // list().
  for (QAbstractItemView* view :
       {static_cast<QAbstractItemView*>(icons_), static_cast<QAbstractItemView*>(detailsView_)}) {
    view->setModel(model_);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QAbstractItemView::clicked, this, &RemoteBrowseDialog::clicked);
    connect(view, &QAbstractItemView::activated, this, &RemoteBrowseDialog::activated);
    connect(view, &QWidget::customContextMenuRequested, this, &RemoteBrowseDialog::showContextMenu);
  }
  stack_->addWidget(icons_);
  stack_->addWidget(detailsView_);
  layout->addWidget(stack_, 1, 0, 1, 3);

  auto* nameLabel = new QLabel(tr("File &name:"), this);
  fileName_ = new QLineEdit(this);
  fileName_->setObjectName(QStringLiteral("FileName"));
  nameLabel->setBuddy(fileName_);
  auto* typeLabel = new QLabel(tr("Files of &type:"), this);
  fileTypes_ = new QComboBox(this);
  fileTypes_->setObjectName(QStringLiteral("FileTypes"));
  fileTypes_->addItem(textOf(w::kPrograms));
  fileTypes_->addItem(textOf(w::kAllFiles));
  typeLabel->setBuddy(fileTypes_);
  open_ = new QPushButton(tr("&Open"), this);
  open_->setObjectName(QStringLiteral("Open"));
  auto* cancel = new QPushButton(tr("Cancel"), this);
  cancel->setObjectName(QStringLiteral("Cancel"));
  // Enter belongs to the control that has the focus (the list opens its
  // item, File name takes its text), never to a default button as well.
  for (QPushButton* button : {open_, cancel})
    button->setAutoDefault(false);
  layout->addWidget(nameLabel, 2, 0);
  layout->addWidget(fileName_, 2, 1);
  layout->addWidget(open_, 2, 2);
  layout->addWidget(typeLabel, 3, 0);
  layout->addWidget(fileTypes_, 3, 1);
  layout->addWidget(cancel, 3, 2);

  // Picking an entry in Look in lists it; showEntry ignores indices outside entries_.
  connect(lookIn_, &QComboBox::activated, this, [this](int at) { showEntry(at); });
  connect(fileTypes_, &QComboBox::activated, this, &RemoteBrowseDialog::typeChosen);
  connect(fileName_, &QLineEdit::returnPressed, this, &RemoteBrowseDialog::fileNameEntered);
  connect(open_, &QPushButton::clicked, this, &RemoteBrowseDialog::openPressed);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(560, 380);
}

// current_ must index entries_; showEntry and entryBelow keep it there.
const RemoteItem& RemoteBrowseDialog::shown() const {
  return entries_[static_cast<size_t>(current_)].item;
}

// True while a listing or a path lookup is still running.
bool RemoteBrowseDialog::busy() const {
  return lister_->running() || !runner_->idle();
}

QAbstractItemView* RemoteBrowseDialog::list() const {
  return details_ ? static_cast<QAbstractItemView*>(detailsView_)
                  : static_cast<QAbstractItemView*>(icons_);
}

void RemoteBrowseDialog::setDetails(bool details) {
  details_ = details;
  stack_->setCurrentWidget(list());
  // The sort depends on the view, so the rows are sorted again on every switch.
  model_->sortRows(details_);
}

void RemoteBrowseDialog::showEntry(int at) {
  if (at < 0 || at >= static_cast<int>(entries_.size())) return;
  current_ = at;
  lookIn_->setCurrentIndex(at);
  relist();
}

// Stops the old listing before the reset so none of its rows land in the new list; drives are
// listed as folders.
void RemoteBrowseDialog::relist() {
  const RemoteItem& item = shown();
  lister_->stop();
  model_->reset(item.kind == ItemKind::Drive ? ItemKind::Folder : item.kind);
  // The predicate gets its own copy, so changing filter_ later does not affect a listing already
  // running; folders and drives always pass.
  const std::string filter = filter_;
  lister_->start(item, false, [filter](const RemoteItem& entry) {
    return entry.kind != ItemKind::File || fitsFilter(filter, displayName(entry));
  });
}

// Returns the index of item's entry directly under parent, adding it when missing. Only the block
// of deeper entries right after parent is searched, matching kind and full path at exactly one
// level deeper.
int RemoteBrowseDialog::entryBelow(int parent, const RemoteItem& item) {
  const int indent = entries_[static_cast<size_t>(parent)].indent + 1;
  int at = parent + 1;
  for (;
       at < static_cast<int>(entries_.size()) && entries_[static_cast<size_t>(at)].indent >= indent;
       ++at) {
    const Entry& entry = entries_[static_cast<size_t>(at)];
    if (entry.indent == indent && entry.item.kind == item.kind &&
        fullPath(entry.item) == fullPath(item))
      return at;
  }
  // A new child goes right after its parent. With [machine, C:, Tools] and current_ 2, adding D:
  // under 0 gives [machine, D:, C:, Tools] and current_ 3.
  at = parent + 1;
  entries_.insert(entries_.begin() + at, Entry{item, indent});
  lookIn_->insertItem(
      at, itemIcon(item),
      QString(indent * 4, QLatin1Char(' ')) + QString::fromStdString(displayName(item)));
  // The shift keeps current_ on the same entry after the insert.
  if (current_ >= at) ++current_;
  return at;
}

// The parent is the nearest earlier entry with a smaller indent; at the machine nothing happens.
void RemoteBrowseDialog::upOneLevel() {
  const int indent = entries_[static_cast<size_t>(current_)].indent;
  for (int at = current_ - 1; at >= 0; --at) {
    if (entries_[static_cast<size_t>(at)].indent < indent) {
      showEntry(at);
      return;
    }
  }
}

// All Files keeps a filter that came from the File name field while that field has text, and uses
// "*.*" only when it is empty.
void RemoteBrowseDialog::typeChosen(int index) {
  if (index == kProgramsType) {
    filter_ = kProgramsFilter;
  } else if (fileName_->text().isEmpty()) {
    filter_ = kAllFilesFilter;
  }
  relist();
}

void RemoteBrowseDialog::fileNameEntered() {
  // Selecting the whole text lets the next typing replace it.
  fileName_->selectAll();
  const std::string text = fileName_->text().toStdString();
  if (text.empty()) return;
  // Any ':' makes the text a path, as in "C:\Tools\run.exe".
  if (text.find(':') != std::string::npos) {
    typedPath(text, true);
    return;
  }
  // Any other text becomes the filter: "*.bat" lists only .BAT files, and a plain name lists only
  // that file.
  filter_ = upper(text);
  // setCurrentIndex does not emit activated, so typeChosen does not run and reset the filter.
  fileTypes_->setCurrentIndex(kAllFilesType);
  relist();
}

// "C:\Tools\*.exe" sets the filter to "*.EXE" and the path to "C:\Tools"; "C:*.exe" cuts at the
// colon and gives "C:\". Wildcards without any '\' or ':' are ignored.
void RemoteBrowseDialog::typedPath(std::string text, bool mayClose) {
  // A last part with wildcards is the filter, the rest the path.
  if (text.find_first_of("*?") != std::string::npos) {
    size_t cut = text.rfind('\\');
    const bool afterColon = cut == std::string::npos;
    if (afterColon) cut = text.rfind(':');
    if (cut == std::string::npos) return;
    filter_ = upper(text.substr(cut + 1));
    text = text.substr(0, cut) + (afterColon ? ":\\" : "");
  }
  // Trailing backslashes go, except on a root: "C:\Tools\" becomes "C:\Tools", "C:\" stays, and a
  // bare "C:" becomes "C:\", so the text compares equal to fullPath below.
  if (text.size() > 3 && text.back() == '\\') text.pop_back();
  if (text.size() == 2 && text[1] == ':') text += '\\';
  const std::vector<std::string> parts = pathParts(text);
  if (parts.empty()) return;
  // The parts are looked up on a worker, each among its parent's children.
  auto found = std::make_shared<std::vector<RemoteItem>>();
  // The worker shares one connection reference among the lambda's copies; the result code is
  // ignored by the callback, which uses whatever parts were found.
  runner_->run(
      [held = std::make_shared<ConnectionRef>(CConnection::acquire(connection_.get())), parts,
       found]() -> int32_t {
        if (!*held) return -1;
        std::string listed;  // the machine first: its drives
        for (const std::string& part : parts) {
          const RemoteListing children = listRemote(**held, listed, kListEverything);
          if (children.result != 0) return children.result;
          auto child = std::find_if(children.items.begin(), children.items.end(),
                                    [&](const RemoteItem& item) { return isPart(item, part); });
          // An unknown part ends the lookup without error; the parts found before it still count.
          if (child == children.items.end()) break;
          found->push_back(*child);
          // A file ends the lookup, since it has no children to search.
          if (child->kind == ItemKind::File) break;
          listed = fullPath(*child);
        }
        return 0;
      },
      [this, found, text, mayClose](int32_t) {
        // Each folder, drive or machine found becomes an entry under the one before it, so Look in
        // gains the whole chain even when the text only partly resolves.
        int parent = 0;
        for (const RemoteItem& item : *found) {
          if (item.folderLike()) parent = entryBelow(parent, item);
        }
        if (!found->empty()) {
          const RemoteItem& last = found->back();
          // Only a whole match acts: the file is chosen, or the folder shown; a partial match only
          // adds entries and leaves the list as it was.
          if (last.kind == ItemKind::File && sameText(fullPath(last), text)) {
            choose(last);
            // The text the dialog opens with shows the file in its folder.
            if (mayClose) {
              accept();
            } else {
              // parent is the last folder-like entry, the file's folder.
              showEntry(parent);
            }
          } else if (last.folderLike() && sameText(fullPath(last), text)) {
            showEntry(parent);
          }
        }
        // Emitted whatever was found, also after an error or no match.
        emit pathLookedUp();
      });
}

void RemoteBrowseDialog::choose(const RemoteItem& file) {
  fileName_->setText(QString::fromStdString(displayName(file)));
  const std::string path = fullPath(file);
  // A path longer than kResultMost leaves result_ empty, which keeps activation and Select from
  // accepting it.
  result_ = path.size() <= kResultMost ? path : std::string();
}

// A single click on a file only fills File name and result_; the dialog stays open.
void RemoteBrowseDialog::clicked(const QModelIndex& index) {
  if (!index.isValid()) return;
  const RemoteItem& item = model_->item(index.row());
  if (item.kind == ItemKind::File) choose(item);
}

void RemoteBrowseDialog::activated(const QModelIndex& index) {
  if (!index.isValid()) return;
  // Copied, since showEntry resets the model the row came from.
  const RemoteItem item = model_->item(index.row());
  if (item.kind == ItemKind::File) {
    // The file opened is the one chosen, also when it was reached with the
    // keyboard alone.
    choose(item);
    if (!result_.empty()) accept();
    return;
  }
  // Folders and drives are entered below the shown entry, which is added to Look in when missing.
  if (item.folderLike()) showEntry(entryBelow(current_, item));
}

void RemoteBrowseDialog::openPressed() {
  const QModelIndex index = list()->currentIndex();
  // The current index counts only when it is also selected; without that the row is never read
  // below.
  const bool selected = index.isValid() && list()->selectionModel()->isSelected(index);
  const QString typed = fileName_->text();
  // Text that differs from the selected row's name, or any text with nothing selected, is handled
  // as if Enter had been pressed in File name.
  if (!typed.isEmpty() &&
      (!selected || typed.toStdString() != displayName(model_->item(index.row())))) {
    fileNameEntered();
    return;
  }
  // With empty text and nothing selected, Open does nothing.
  if (selected) activated(index);
}

void RemoteBrowseDialog::showContextMenu(const QPoint& where) {
  const QModelIndex index = list()->indexAt(where);
  // A click on empty space offers the shown folder itself, which has only Properties.
  const RemoteItem item = index.isValid() ? model_->item(index.row()) : shown();
  QMenu menu(this);
  if (item.kind == ItemKind::File) {
    connect(menu.addAction(textOf(w::kSelect)), &QAction::triggered, this, [this, item] {
      choose(item);
      if (!result_.empty()) accept();
    });
  }
  connect(menu.addAction(textOf(w::kPropertiesCommand)), &QAction::triggered, this,
          [this, item] { showProperties(this, item); });
  // exec blocks until the menu closes; the menu lives on the stack.
  menu.exec(list()->viewport()->mapToGlobal(where));
}

// Runs the dialog modally and returns the chosen full path.
std::optional<std::string> browseForProgram(ConnectionRef connection, const std::string& initial,
                                            QWidget* owner) {
  if (!connection) return std::nullopt;
  RemoteBrowseDialog dialog(std::move(connection), initial, owner);
  // Gives no path when there is no connection, when the dialog is cancelled, or when the chosen
  // path was longer than kResultMost.
  if (dialog.exec() != QDialog::Accepted || dialog.result().empty()) return std::nullopt;
  return dialog.result();
}

}  // namespace zel::ftbrowser::window
