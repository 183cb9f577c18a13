// The remote program browser ("Browse"): chooses a file on one machine over
// the connection it is given (the viewer's remote-execute connection).
// "Look In" holds the machine and the drives and folders opened so far,
// each one level below the one it was opened from; the list shows the
// entry's drives and folders and the files that fit the filter ("Programs"
// or all files, or a pattern typed into "File name"). A path typed into
// "File name" is looked up part by part on the agent: a file ends the
// dialog with that file, a folder is opened. Listings and look-ups run off
// the GUI thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "ftbrowser/connection/connection.h"
#include "ftbrowser/window/item_id.h"
#include "ftbrowser/window/item_order.h"

class QAbstractItemView;
class QComboBox;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QTreeView;

namespace zel::ftbrowser::window {

class FolderLister;
class ItemListModel;
class RemoteRunner;

class RemoteBrowseDialog : public QDialog {
  Q_OBJECT

 public:
  // `initial`, when not empty, is taken as a typed path once the machine
  // is listed (it cannot end the dialog then).
  RemoteBrowseDialog(ConnectionRef connection, const std::string& initial, QWidget* parent);
  ~RemoteBrowseDialog() override;

  // The chosen file's full remote path; empty until one is chosen.
  const std::string& result() const { return result_; }
  const std::string& filter() const { return filter_; }
  // The item shown in the list.
  const RemoteItem& shown() const;
  bool busy() const;

  QComboBox* lookIn() const { return lookIn_; }
  QLineEdit* fileName() const { return fileName_; }
  QComboBox* fileTypes() const { return fileTypes_; }
  QAbstractItemView* list() const;
  ItemListModel* model() const { return model_; }
  QPushButton* openButton() const { return open_; }

 signals:
  // A listing of the Look In entry ended (0 or the engine's failure).
  void listingDone(int result);
  // A typed path was looked up.
  void pathLookedUp();

 private:
  struct Entry {
    RemoteItem item;
    int indent = 0;
  };

  void buildControls();
  void setDetails(bool details);
  // Shows the Look In entry `at` and lists it.
  void showEntry(int at);
  void relist();
  // The entry of `item` right below `parent`, one level deeper, added when
  // it is not there yet.
  int entryBelow(int parent, const RemoteItem& item);
  void upOneLevel();
  void typeChosen(int index);
  void fileNameEntered();
  void typedPath(std::string text, bool mayClose);
  void clicked(const QModelIndex& index);
  void activated(const QModelIndex& index);
  void openPressed();
  void showContextMenu(const QPoint& where);
  void choose(const RemoteItem& file);

  ConnectionRef connection_;
  RemoteItem machine_;
  std::vector<Entry> entries_;
  int current_ = 0;
  std::string filter_;
  std::string result_;
  SortState sortState_;
  bool details_ = false;

  QComboBox* lookIn_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QListView* icons_ = nullptr;
  QTreeView* detailsView_ = nullptr;
  QLineEdit* fileName_ = nullptr;
  QComboBox* fileTypes_ = nullptr;
  QPushButton* open_ = nullptr;
  ItemListModel* model_ = nullptr;
  FolderLister* lister_ = nullptr;
  RemoteRunner* runner_ = nullptr;
};

// Shows the browser modally over `owner`; the chosen file's full remote
// path, or nullopt when it was cancelled.
std::optional<std::string> browseForProgram(ConnectionRef connection, const std::string& initial,
                                            QWidget* owner);

}  // namespace zel::ftbrowser::window
