/*
 * Holds the window's list as a flat Qt table of ListRow values and answers the view's queries from
 * them. Rows enter through reset, append or appendRows; each batch is ordered by sortedOrder and
 * placed after the existing rows, so the list as a whole is in order only after sortRows, which
 * reorders in place and moves persistent indexes with their items. Display texts come from the
 * rows' cached texts, except the size and modified columns of folders and files, which data
 * formats on request. Fetched icons override the kind icons by full path. Drags leave as a
 * KVFileTransfer block plus the source machine's name, and in-place renames go to the caller's
 * handler without touching the model.
 */
#include "ftbrowser/window/item_list_model.h"

#include <algorithm>

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QMimeData>
#include <QPalette>
#include <QStyle>

#include "ftbrowser/texts/files_texts.h"
#include "ftbrowser/texts/window_texts.h"
#include "ftbrowser/window/staged_download.h"

namespace zel::ftbrowser::window {

namespace {

namespace w = window_text;

QString textOf(uint32_t number) {
  return QString::fromStdString(std::string(filesText(number)));
}

// Right-aligns the numeric columns of each header set: total and free space when a machine's
// drives are shown, and the size column of a drive's or folder's entries; every column of the root
// view stays left-aligned.
bool rightAligned(ItemKind shown, int column) {
  if (shown == ItemKind::Machine) return column == 1 || column == 2;
  if (shown == ItemKind::Drive || shown == ItemKind::Folder) return column == 1;
  return false;
}

}  // namespace

// columnCount follows the length of this list: three columns for the root and machine views, five
// otherwise, so a column index never reaches kSortPositions.
QStringList columnHeaders(ItemKind shown) {
  switch (shown) {
    case ItemKind::Root:
      return {textOf(w::kName), textOf(w::kUser), textOf(w::kDescription)};
    case ItemKind::Machine:
      return {textOf(w::kName), textOf(w::kTotalSize), textOf(w::kFreeSpace)};
    default:
      return {textOf(w::kName), textOf(w::kSizeColumn), textOf(w::kTypeColumn),
              textOf(w::kModified), textOf(w::kAttributes)};
  }
}

// Network and CD-ROM drives get their own icons by driveType, and any other drive type gets the
// hard disk icon; File and None fall to the file icon.
QIcon itemIcon(const RemoteItem& item) {
  QStyle* style = QApplication::style();
  switch (item.kind) {
    case ItemKind::Root:
      return style->standardIcon(QStyle::SP_DriveNetIcon);
    case ItemKind::Connect:
      return style->standardIcon(QStyle::SP_BrowserReload);
    case ItemKind::Machine:
      return style->standardIcon(QStyle::SP_ComputerIcon);
    case ItemKind::Drive:
      if (item.driveType == kDriveRemote) return style->standardIcon(QStyle::SP_DriveNetIcon);
      if (item.driveType == kDriveCdRom) return style->standardIcon(QStyle::SP_DriveCDIcon);
      return style->standardIcon(QStyle::SP_DriveHDIcon);
    case ItemKind::Folder:
      return style->standardIcon(QStyle::SP_DirIcon);
    default:
      return style->standardIcon(QStyle::SP_FileIcon);
  }
}

ItemListModel::ItemListModel(QObject* parent) : QAbstractTableModel(parent) {
  headers_ = columnHeaders(ItemKind::Root);
}

// Everything changes inside one reset bracket, so views drop their selections instead of remapping
// them; fetched icons are forgotten here, not when a single row is removed.
void ItemListModel::reset(ItemKind shown) {
  beginResetModel();
  shown_ = shown;
  headers_ = columnHeaders(shown);
  rows_.clear();
  actualIcons_.clear();
  endResetModel();
}

std::vector<size_t> ItemListModel::sortedOrder(const std::vector<ListRow>& rows) const {
  // The rows are large: their positions are sorted, and each row is then
  // moved once.
  std::vector<size_t> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  // stable_sort keeps rows that compare equal in the order they arrived, so a re-sort does not
  // shuffle ties.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return listsBefore(rows[a], rows[b], *state_, details_);
  });
  return order;
}

void ItemListModel::append(std::vector<RemoteItem>&& items) {
  if (items.empty()) return;
  std::vector<ListRow> added;
  added.reserve(items.size());
  for (RemoteItem& item : items)
    added.push_back(makeRow(std::move(item)));
  appendRows(std::move(added));
}

void ItemListModel::appendRows(std::vector<ListRow>&& added) {
  if (added.empty()) return;
  // Only the new batch is ordered before it goes after the existing rows, so rows from two batches
  // can be out of order until sortRows runs.
  const std::vector<size_t> order = sortedOrder(added);
  const int first = rows();
  beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
  for (size_t at : order)
    rows_.push_back(std::move(added[at]));
  endInsertRows();
}

void ItemListModel::removeRowAt(int row) {
  if (row < 0 || row >= rows()) return;
  beginRemoveRows({}, row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
}

// The row keeps its position even if the new item would sort elsewhere; every column is reported
// changed because any of its texts may differ.
void ItemListModel::replaceItem(int row, RemoteItem item) {
  if (row < 0 || row >= rows()) return;
  rows_[static_cast<size_t>(row)] = makeRow(std::move(item));
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void ItemListModel::sortRows(bool details) {
  details_ = details;
  const std::vector<size_t> order = sortedOrder(rows_);
  // order is a permutation of 0..n-1, so it is ascending only when it is the identity; then
  // nothing moves and no layout signals are sent.
  if (std::is_sorted(order.begin(), order.end())) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> newRow(order.size());
  std::vector<ListRow> sorted;
  sorted.reserve(rows_.size());
  for (size_t i = 0; i < order.size(); ++i) {
    // newRow maps an old position to its new one: order {2,0,1} gives newRow[2]=0, newRow[0]=1 and
    // newRow[1]=2.
    newRow[order[i]] = static_cast<int>(i);
    sorted.push_back(std::move(rows_[order[i]]));
  }
  rows_ = std::move(sorted);
  // Selections and the current row follow their items.
  const QModelIndexList persistent = persistentIndexList();
  QModelIndexList moved;
  moved.reserve(persistent.size());
  for (const QModelIndex& old : persistent) {
    // An index that is invalid or beyond the old rows is mapped to an invalid index, which drops
    // it.
    const bool known = old.isValid() && old.row() < static_cast<int>(newRow.size());
    moved.push_back(known ? index(newRow[static_cast<size_t>(old.row())], old.column())
                          : QModelIndex());
  }
  changePersistentIndexList(persistent, moved);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ItemListModel::setActualIcon(const std::string& path, const QIcon& icon) {
  actualIcons_[path] = icon;
  for (size_t i = 0; i < rows_.size(); ++i) {
    // Every row with the same full path gets a decoration update; the icon stays in the map for
    // rows added later with that path, until reset.
    if (fullPath(rows_[i].item) != path) continue;
    const QModelIndex at = index(static_cast<int>(i), 0);
    emit dataChanged(at, at, {Qt::DecorationRole});
  }
}

// Linear scan with exact, case-sensitive comparison; the first match wins.
int ItemListModel::rowNamed(const std::string& name) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].item.name == name) return static_cast<int>(i);
  }
  return -1;
}

int ItemListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows();
}

int ItemListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows()) return {};
  const ListRow& row = rows_[static_cast<size_t>(index.row())];
  const size_t column = static_cast<size_t>(index.column());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      if (column >= row.texts.size()) return {};
      // makeRow leaves these texts empty in the row, so the size and modified texts of folders and
      // files are formatted on each request.
      if (textMadeWhenShown(row.item, index.column()))
        return QString::fromStdString(columnText(row.item, index.column()));
      return QString::fromStdString(row.texts[column]);
    case Qt::DecorationRole: {
      if (column != 0) return {};
      // The emptiness test avoids building each row's full path while no icon has been fetched.
      if (!actualIcons_.empty()) {
        auto found = actualIcons_.find(fullPath(row.item));
        if (found != actualIcons_.end()) return found->second;
      }
      return itemIcon(row.item);
    }
    case Qt::ForegroundRole:
      // A hidden item is shown ghosted.
      if (row.item.hidden())
        return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
      return {};
    case Qt::TextAlignmentRole:
      return rightAligned(shown_, index.column()) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                  : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= headers_.size()) return {};
  return headers_[section];
}

Qt::ItemFlags ItemListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  // An invalid index is the empty area of the list; allowing drops there lets items be dropped
  // into the shown folder itself.
  if (!index.isValid()) return flags | Qt::ItemIsDropEnabled;
  const RemoteItem& it = item(index.row());
  // Only folders and files can be dragged, and renamed only in the name column; drives and folders
  // also accept drops onto them.
  if (it.kind == ItemKind::Folder || it.kind == ItemKind::File) {
    flags |= Qt::ItemIsDragEnabled;
    if (index.column() == 0) flags |= Qt::ItemIsEditable;
  }
  if (it.folderLike()) flags |= Qt::ItemIsDropEnabled;
  return flags;
}

bool ItemListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.column() != 0) return false;
  const std::string name = value.toString().toStdString();
  if (renamed_ && name != item(index.row()).name) renamed_(index.row(), name);
  // Returning false leaves the view showing the old name; the handler is called only when the
  // edited name differs from the item's.
  return false;  // the row changes when the agent has renamed the item
}

QStringList ItemListModel::mimeTypes() const {
  return {QString::fromLatin1(kItemMimeType), QStringLiteral("text/uri-list")};
}

QMimeData* ItemListModel::mimeData(const QModelIndexList& indexes) const {
  ItemTransfer transfer;
  std::vector<int> seen;
  // A selection yields one index per column of each row, so rows are deduplicated, keeping the
  // order in which they first appear.
  for (const QModelIndex& index : indexes) {
    if (std::find(seen.begin(), seen.end(), index.row()) != seen.end()) continue;
    seen.push_back(index.row());
    transfer.items.push_back(item(index.row()));
  }
  const std::vector<uint8_t> block = encodeTransfer(transfer);
  // An empty block means the items could not be encoded, and then no drag data is offered.
  if (block.empty()) return nullptr;
  auto* data = new StagedItemsData(transfer.items, owner_);
  data->setData(QString::fromLatin1(kItemMimeType),
                QByteArray(reinterpret_cast<const char*>(block.data()),
                           static_cast<qsizetype>(block.size())));
  data->setData(QString::fromLatin1(kItemMachineMimeType),
                QByteArray::fromStdString(sourceMachine_));
  return data;
}

}  // namespace zel::ftbrowser::window
