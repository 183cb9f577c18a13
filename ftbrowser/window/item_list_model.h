// The rows of the window's list: the items of the shown folder in the order
// of a sort state (the process-wide one unless told otherwise), with the
// column set of the folder's kind. Rows arrive in batches while a listing
// runs; each batch is sorted and inserted at the end, and the whole list is
// sorted once when the listing ends (sortRows), so that a long listing
// costs one sort rather than one per batch.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>

#include "ftbrowser/window/item_order.h"

namespace zel::ftbrowser::window {

// The clipboard format carries the name its other users know it by; its
// second aspect, the source machine, travels as a format of its own.
inline constexpr char kItemMimeType[] = "KVFileTransfer";
inline constexpr char kItemMachineMimeType[] = "KVFileTransfer;aspect=2";

// The column headers of a shown folder's kind (root, machine, drive or
// folder).
QStringList columnHeaders(ItemKind shown);

class ItemListModel : public QAbstractTableModel {
 public:
  explicit ItemListModel(QObject* parent = nullptr);

  // Empties the list and takes the columns of `shown`.
  void reset(ItemKind shown);
  // Adds a batch at the end, itself in order.
  void append(std::vector<RemoteItem>&& items);
  void appendRows(std::vector<ListRow>&& added);
  void removeRowAt(int row);
  // Replaces the item of a row (its texts are made again).
  void replaceItem(int row, RemoteItem item);
  // Sorts the whole list: after a listing, or after a change of the sort
  // state or of the details mode.
  void sortRows(bool details);
  void sortRows() { sortRows(details_); }
  // Shows `icon` for the item at the full remote path `path` (an icon
  // fetched from the agent); forgotten with the rows.
  void setActualIcon(const std::string& path, const QIcon& icon);
  // The sort state the rows follow (kept by the caller).
  void setSortState(const SortState* state) { state_ = state; }

  const RemoteItem& item(int row) const { return rows_[static_cast<size_t>(row)].item; }
  int rows() const { return static_cast<int>(rows_.size()); }
  // The row of the item named `name` (exact), or -1.
  int rowNamed(const std::string& name) const;

  // The source machine's computer name put beside dragged items.
  void setSourceMachine(const std::string& name) { sourceMachine_ = name; }
  // The window that owns the dialogs of a download for a local program.
  void setOwner(QWidget* owner) { owner_ = owner; }
  // Called with the row and new name when a name is edited in place;
  // nothing changes in the model until the caller decides.
  void setRenameHandler(std::function<void(int, const std::string&)> handler) {
    renamed_ = std::move(handler);
  }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
  Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }

 private:
  // The positions of `rows` in the order of the sort state.
  std::vector<size_t> sortedOrder(const std::vector<ListRow>& rows) const;

  QStringList headers_;
  ItemKind shown_ = ItemKind::Root;
  bool details_ = true;
  const SortState* state_ = &SortState::process();
  std::vector<ListRow> rows_;
  std::map<std::string, QIcon> actualIcons_;
  std::string sourceMachine_;
  QWidget* owner_ = nullptr;
  std::function<void(int, const std::string&)> renamed_;
};

// Icons of the item kinds.
QIcon itemIcon(const RemoteItem& item);

}  // namespace zel::ftbrowser::window
