// The remote files window as the operator uses it, against the reference
// agent's file-transfer server through zellink and the zelrelay proxy, with
// real files on both sides: the tree, the list with its columns and
// sorting, copies both ways with conflict prompts, cancel, drag and drop
// with text/uri-list, delete and rename with their confirmations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>

#include "ftbrowser/settings/files_settings.h"
#include "ftbrowser/window/copy_progress_dialog.h"
#include "ftbrowser/window/item_list_model.h"
#include "ftbrowser/window/item_order.h"
#include "ftbrowser/window/remote_files_window.h"
#include "ftbrowser/window/window_commands.h"
#include "refagent/ft_agent_channel.h"
#include "tests/connect_test_support.h"
#include "tests/support/files_agent.h"
#include "tests/support/test_files.h"

namespace zel::ftbrowser::window {
namespace {

namespace fs = std::filesystem;
using zel::testing::patterned;
using zel::testing::readFile;
using zel::testing::writeFile;

constexpr int kLongWaitMs = 60000;

// The agent serves its drive only: the window runs no programs there.
struct WindowAgent : zel::testing::FilesAgent {
  WindowAgent() : FilesAgent(Execute::kNo) {}
};

std::vector<std::string> names(const RemoteFilesWindow& window) {
  std::vector<std::string> out;
  for (int row = 0; row < window.model()->rows(); ++row)
    out.push_back(window.model()->item(row).name);
  return out;
}

// Opens the window on the agent's drive C: (the machine first, then the
// drive activated with Enter in the list).
void openDrive(RemoteFilesWindow& window, WindowAgent& agent) {
  window.show();
  window.openMachine(agent.address());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return window.shown().kind == ItemKind::Machine && !window.listing() &&
               window.model()->rows() > 0;
      },
      kLongWaitMs));
  ASSERT_EQ(window.model()->item(0).kind, ItemKind::Drive);
  QTreeView* list = window.detailsView();
  list->setFocus();
  list->setCurrentIndex(window.model()->index(0, 0));
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_EQ(window.shown().kind, ItemKind::Drive);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.listing(); }, kLongWaitMs));
}

// Opens a folder shown in the list (Enter on its row).
void openFolder(RemoteFilesWindow& window, const std::string& name) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.listing(); }, kLongWaitMs));
  ASSERT_TRUE(window.selectNamed(name));
  QTreeView* list = window.detailsView();
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.shown().name == name && !window.listing(); },
                              kLongWaitMs));
}

// Answers the next modal box with `answer` once it is shown (the window
// asks from inside its own event loop).
QWidget* keyTarget(QWidget* modal) {
  QWidget* focused = QApplication::focusWidget();
  return focused != nullptr && modal->isAncestorOf(focused) ? focused : modal;
}

void answerModal(std::function<void(QWidget*)> answer) {
  QTimer::singleShot(0, [answer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
      answerModal(answer);
      return;
    }
    answer(modal);
  });
}

// Answers the next pop-up menu once it is shown.
void answerMenu(std::function<void(QMenu*)> answer) {
  QTimer::singleShot(0, [answer] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) {
      answerMenu(answer);
      return;
    }
    answer(menu);
  });
}

QAbstractButton* buttonNamed(QMessageBox* box, const QString& text) {
  for (QAbstractButton* button : box->buttons()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

// Drops local files on a row of the list (or the list itself) as a file
// manager's drag does: text/uri-list.
void dropFiles(RemoteFilesWindow& window, const std::vector<fs::path>& files,
               const std::string& onto, Qt::MouseButtons buttons = Qt::LeftButton) {
  QMimeData data;
  QList<QUrl> urls;
  for (const fs::path& file : files)
    urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  data.setUrls(urls);
  QTreeView* list = window.detailsView();
  QPoint at(5, list->viewport()->height() - 3);
  if (!onto.empty()) {
    ASSERT_TRUE(window.selectNamed(onto));
    at = list->visualRect(list->currentIndex()).center();
  }
  QDragEnterEvent enter(at, Qt::CopyAction, &data, buttons, {});
  QApplication::sendEvent(list->viewport(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, buttons, {});
  QApplication::sendEvent(list->viewport(), &drop);
  ASSERT_TRUE(drop.isAccepted());
}

int waitForCopy(RemoteFilesWindow& window) {
  int result = -1000;
  bool ended = false;
  QObject::connect(&window, &RemoteFilesWindow::copyDone, &window, [&](int r) {
    result = r;
    ended = true;
  });
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return ended || window.copyDialog() == nullptr; }, kLongWaitMs));
  if (!ended) return 0;
  return result;
}

TEST(FilesWindow, TreeListColumnsAndSorting) {
  WindowAgent agent;
  fs::create_directories(agent.remote() / "docs");
  writeFile(agent.remote() / "b.txt", patterned(5000));
  writeFile(agent.remote() / "A.txt", patterned(10));
  writeFile(agent.remote() / "c.bin", patterned(70000));
  SortState::process().reset();

  RemoteFilesWindow window;
  openDrive(window, agent);
  EXPECT_EQ(window.model()->columnCount(), 5);
  EXPECT_EQ(window.model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Size");
  EXPECT_EQ(window.model()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "Modified");
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(window), (Names{"docs", "A.txt", "b.txt", "c.bin"}));
  EXPECT_EQ(window.model()->data(window.model()->index(2, 1), Qt::DisplayRole).toString(), "5KB");
  EXPECT_EQ(window.model()->data(window.model()->index(0, 2), Qt::DisplayRole).toString(),
            "File Folder");

  // A click on Size: the largest file first, the files before the folder;
  // again: ascending.
  QHeaderView* header = window.detailsView()->header();
  const QPoint sizeHeader(header->sectionViewportPosition(1) + 4, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeHeader);
  EXPECT_EQ(names(window), (Names{"c.bin", "b.txt", "A.txt", "docs"}));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeHeader);
  EXPECT_EQ(names(window), (Names{"docs", "A.txt", "b.txt", "c.bin"}));
  SortState::process().reset();

  // The tree: Remote Computers -> the machine -> its drive.
  QTreeWidget* tree = window.folderTree();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Remote Computers");
  ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
  EXPECT_GE(tree->topLevelItem(0)->child(0)->childCount(), 1);

  // The view modes and Ctrl+A.
  window.runCommand(command::kList);
  EXPECT_EQ(window.currentView(), window.iconView());
  EXPECT_EQ(window.iconView()->viewMode(), QListView::ListMode);
  window.runCommand(command::kLargeIcons);
  EXPECT_EQ(window.iconView()->viewMode(), QListView::IconMode);
  window.runCommand(command::kDetails);
  window.detailsView()->setFocus();
  QTest::keyClick(window.detailsView(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(window.selectedItems().size(), 4u);

  // Into the folder and up again.
  openFolder(window, "docs");
  EXPECT_EQ(window.model()->rows(), 0);
  EXPECT_NE(window.windowTitle().indexOf("Contents of 'C:\\docs'"), -1);
  window.runCommand(command::kUp);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.listing(); }, kLongWaitMs));
  EXPECT_EQ(window.shown().kind, ItemKind::Drive);
}

TEST(FilesWindow, CopiesUpAndDownWithAConflictAnsweredYesToAll) {
  WindowAgent agent;
  fs::create_directories(agent.remote() / "in");
  writeFile(agent.remote() / "in" / "one.txt", "old remote one");
  writeFile(agent.remote() / "in" / "two.txt", "old remote two");
  fs::create_directories(agent.local() / "up" / "tree" / "deeper");
  writeFile(agent.local() / "up" / "one.txt", patterned(1000, 1));
  writeFile(agent.local() / "up" / "two.txt", patterned(200000, 2));
  writeFile(agent.local() / "up" / "tree" / "deeper" / "leaf.bin", patterned(33000, 3));

  RemoteFilesWindow window;
  openDrive(window, agent);
  // Local files dropped on the remote folder "in": one prompt for the first
  // existing file, Yes to All, and the second is replaced without asking.
  int prompts = 0;
  QObject::connect(&window, &RemoteFilesWindow::copyDone, &window, [] {});
  dropFiles(window,
            {agent.local() / "up" / "one.txt", agent.local() / "up" / "two.txt",
             agent.local() / "up" / "tree"},
            "in");
  ASSERT_NE(window.copyDialog(), nullptr);
  QObject::connect(window.copyDialog(), &CopyProgressDialog::promptShown, &window,
                   [&](QMessageBox* box) {
                     ++prompts;
                     EXPECT_NE(box->text().indexOf("already contains a file named 'one.txt'"), -1);
                     QAbstractButton* all = buttonNamed(box, "Yes to &All");
                     ASSERT_NE(all, nullptr);
                     QTest::mouseClick(all, Qt::LeftButton);
                   });
  EXPECT_EQ(waitForCopy(window), 0);
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(readFile(agent.remote() / "in" / "one.txt"), patterned(1000, 1));
  EXPECT_EQ(readFile(agent.remote() / "in" / "two.txt"), patterned(200000, 2));
  EXPECT_EQ(readFile(agent.remote() / "in" / "tree" / "deeper" / "leaf.bin"), patterned(33000, 3));

  // Down again into a local folder that has one of them.
  openFolder(window, "in");
  fs::create_directories(agent.local() / "down");
  writeFile(agent.local() / "down" / "two.txt", "old local two");
  window.detailsView()->setFocus();
  QTest::keyClick(window.detailsView(), Qt::Key_A, Qt::ControlModifier);
  window.downloadTo(window.selectedItems(), agent.local() / "down");
  ASSERT_NE(window.copyDialog(), nullptr);
  prompts = 0;
  QObject::connect(window.copyDialog(), &CopyProgressDialog::promptShown, &window,
                   [&](QMessageBox* box) {
                     ++prompts;
                     QTest::mouseClick(buttonNamed(box, "Yes to &All"), Qt::LeftButton);
                   });
  EXPECT_EQ(waitForCopy(window), 0);
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(readFile(agent.local() / "down" / "two.txt"), patterned(200000, 2));
  EXPECT_EQ(readFile(agent.local() / "down" / "tree" / "deeper" / "leaf.bin"), patterned(33000, 3));
}

TEST(FilesWindow, CancelInTheMiddleOfALargeFileLeavesTheDestinationUntouched) {
  WindowAgent agent;
  writeFile(agent.remote() / "big.bin", patterned(4 * 1024 * 1024, 7));
  fs::create_directories(agent.local() / "down");
  writeFile(agent.local() / "down" / "big.bin", "the old local file");
  refagent::ft::FtFaults stall;
  stall.stallBeforeBlock = 3;
  stall.stall = std::chrono::seconds(100);
  stall.keepAliveDuringStall = true;
  agent.files().setFaults(stall);

  RemoteFilesWindow window;
  openDrive(window, agent);
  ASSERT_TRUE(window.selectNamed("big.bin"));
  window.downloadTo(window.selectedItems(), agent.local() / "down");
  ASSERT_NE(window.copyDialog(), nullptr);
  // One item: the prompt has Yes and No only.
  QObject::connect(window.copyDialog(), &CopyProgressDialog::promptShown, &window,
                   [&](QMessageBox* box) {
                     EXPECT_EQ(box->buttons().size(), 2);
                     EXPECT_EQ(buttonNamed(box, "Yes to &All"), nullptr);
                     QTest::mouseClick(buttonNamed(box, "&Yes"), Qt::LeftButton);
                   });
  // The GUI thread goes on (the prompt is answered) while it waits.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return agent.files().counters().blocksSent >= 2; }, kLongWaitMs));
  CopyProgressDialog* dialog = window.copyDialog();
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(waitForCopy(window), FTERR_CANCELLED);
  EXPECT_EQ(readFile(agent.local() / "down" / "big.bin"), "the old local file");
  size_t left = 0;
  for (const auto& e : fs::directory_iterator(agent.local() / "down")) {
    (void)e;
    ++left;
  }
  EXPECT_EQ(left, 1u);  // no partial file beside it
}

TEST(FilesWindow, RemoteItemsDraggedToALocalFolderAreStagedAsUriList) {
  WindowAgent agent;
  writeFile(agent.remote() / "photo.jpg", patterned(150000, 9));
  RemoteFilesWindow window;
  openDrive(window, agent);
  ASSERT_TRUE(window.selectNamed("photo.jpg"));
  std::unique_ptr<QMimeData> data(window.model()->mimeData({window.detailsView()->currentIndex()}));
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasFormat(QString::fromLatin1(kItemMimeType)));
  // The file manager asks for text/uri-list at the drop: the file is
  // downloaded into a private folder and named there.
  const QList<QUrl> urls = data->urls();
  ASSERT_EQ(urls.size(), 1);
  const fs::path staged = urls.front().toLocalFile().toStdString();
  EXPECT_EQ(staged.filename(), "photo.jpg");
  EXPECT_EQ(readFile(staged), patterned(150000, 9));
  EXPECT_EQ(fs::status(staged.parent_path().parent_path()).permissions() &
                (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
  // ... and copies it into its folder.
  fs::copy_file(staged, agent.local() / "photo.jpg");
  EXPECT_EQ(readFile(agent.local() / "photo.jpg"), patterned(150000, 9));
  fs::remove_all(staged.parent_path());

  // Items of another machine are never dropped here: the addresses differ.
  ItemTransfer foreign;
  RemoteItem item = window.model()->item(0);
  item.address = "10.9.9.9";
  foreign.items.push_back(item);
  const std::vector<uint8_t> block = encodeTransfer(foreign);
  QMimeData other;
  other.setData(QString::fromLatin1(kItemMimeType),
                QByteArray(reinterpret_cast<const char*>(block.data()),
                           static_cast<qsizetype>(block.size())));
  EXPECT_FALSE(window.dropInto(other, window.shown()));
  EXPECT_EQ(window.copyDialog(), nullptr);
}

TEST(FilesWindow, DeleteAndRenameAskFirst) {
  WindowAgent agent;
  writeFile(agent.remote() / "keep.txt", "k");
  writeFile(agent.remote() / "gone.txt", "g");
  writeFile(agent.remote() / "old.txt", "o");
  RemoteFilesWindow window;
  openDrive(window, agent);

  auto deleteNamed = [&](const std::string& name, int key) {
    ASSERT_TRUE(window.selectNamed(name));
    QString asked;
    answerModal([&asked, key](QWidget* modal) {
      asked = static_cast<QMessageBox*>(modal)->text();
      QTest::keyClick(keyTarget(modal), static_cast<Qt::Key>(key));
    });
    bool done = false;
    auto c =
        QObject::connect(&window, &RemoteFilesWindow::operationDone, &window, [&] { done = true; });
    QApplication::setActiveWindow(&window);
    window.detailsView()->setFocus();
    QTest::keyClick(window.detailsView(), Qt::Key_Delete);
    EXPECT_EQ(asked.toStdString(), "Are you sure you want to delete '" + name + "'?");
    if (key == Qt::Key_Return) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kLongWaitMs));
      EXPECT_TRUE(QTest::qWaitFor([&] { return !window.listing(); }, kLongWaitMs));
    }
    QObject::disconnect(c);
  };
  // Esc answers No, Enter the default Yes.
  deleteNamed("keep.txt", Qt::Key_Escape);
  EXPECT_TRUE(fs::exists(agent.remote() / "keep.txt"));
  deleteNamed("gone.txt", Qt::Key_Return);
  EXPECT_FALSE(fs::exists(agent.remote() / "gone.txt"));

  // Rename in place: F2, the new name, Enter, then the confirmation.
  ASSERT_TRUE(window.selectNamed("old.txt"));
  QTreeView* list = window.detailsView();
  QApplication::setActiveWindow(&window);
  list->setFocus();
  EXPECT_TRUE(window.commandEnabled(command::kRename));
  QTest::keyClick(list, Qt::Key_F2);
  QLineEdit* editor = list->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "old.txt");
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, "new.txt");
  EXPECT_EQ(editor->text(), "new.txt");
  QString asked;
  answerModal([&asked](QWidget* modal) {
    asked = static_cast<QMessageBox*>(modal)->text();
    QTest::keyClick(keyTarget(modal), Qt::Key_Return);
  });
  bool done = false;
  QObject::connect(&window, &RemoteFilesWindow::operationDone, &window, [&] { done = true; });
  // Enter commits the edit as the operator's key does; the question comes
  // once the editor has handed its text over.
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kLongWaitMs));
  EXPECT_EQ(asked, "Are you sure you want to rename the file 'old.txt' to 'new.txt'?");
  EXPECT_TRUE(fs::exists(agent.remote() / "new.txt"));
  EXPECT_FALSE(fs::exists(agent.remote() / "old.txt"));
}

// Create Folder shows "New Folder" at the end of the list with its name in
// an editor; the folder is made under the typed name when Enter ends the
// edit, and under the proposed one when Esc does. Its row is then the
// agent's folder.
TEST(FilesWindow, ANewFolderIsNamedInPlaceBeforeItIsMade) {
  WindowAgent agent;
  fs::create_directories(agent.remote() / "New Folder");
  writeFile(agent.remote() / "a.txt", "a");
  RemoteFilesWindow window;
  openDrive(window, agent);
  QTreeView* list = window.detailsView();

  auto create = [&](const char* typed) {
    bool done = false;
    auto c = QObject::connect(&window, &RemoteFilesWindow::operationDone, &window,
                              [&](int result) { done = result == 0; });
    QApplication::setActiveWindow(&window);
    list->setFocus();
    window.runCommand(command::kNewFolder);
    QLineEdit* editor = list->viewport()->findChild<QLineEdit*>();
    EXPECT_NE(editor, nullptr);
    if (editor == nullptr) return;
    // The last row, edited before anything exists on the agent.
    EXPECT_EQ(list->currentIndex().row(), window.model()->rows() - 1);
    EXPECT_EQ(editor->text(), "New Folder (2)");
    EXPECT_FALSE(fs::exists(agent.remote() / "New Folder (2)"));
    if (typed != nullptr) {
      QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(editor, typed);
      QTest::keyClick(editor, Qt::Key_Return);
    } else {
      QTest::keyClick(editor, Qt::Key_Escape);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kLongWaitMs));
    QObject::disconnect(c);
  };
  create("made here");
  EXPECT_TRUE(fs::is_directory(agent.remote() / "made here"));
  EXPECT_FALSE(fs::exists(agent.remote() / "New Folder (2)"));
  const int row = window.model()->rowNamed("made here");
  ASSERT_GE(row, 0);
  EXPECT_NE(window.model()->item(row).writeTime, 0u);  // the agent's own entry

  create(nullptr);
  EXPECT_TRUE(fs::is_directory(agent.remote() / "New Folder (2)"));
}

// A drag that enters with the right button asks at the drop: "Cancel"
// copies nothing, "Copy Here" uploads.
TEST(FilesWindow, ARightButtonDropAsksCopyHereOrCancel) {
  WindowAgent agent;
  writeFile(agent.local() / "right.txt", "by the right button");
  RemoteFilesWindow window;
  openDrive(window, agent);

  for (const char* choice : {"Cancel", "&Copy Here"}) {
    QStringList offered;
    answerMenu([&offered, choice](QMenu* menu) {
      for (QAction* action : menu->actions())
        offered.push_back(action->text());
      for (QAction* action : menu->actions()) {
        if (action->text() == QLatin1String(choice))
          QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
      }
    });
    dropFiles(window, {agent.local() / "right.txt"}, "", Qt::RightButton);
    EXPECT_EQ(offered, (QStringList{"&Copy Here", "Cancel"}));
    if (QLatin1String(choice) == QLatin1String("Cancel")) {
      EXPECT_EQ(window.copyDialog(), nullptr);
      EXPECT_FALSE(fs::exists(agent.remote() / "right.txt"));
    } else {
      ASSERT_NE(window.copyDialog(), nullptr);
      EXPECT_EQ(waitForCopy(window), 0);
      EXPECT_EQ(readFile(agent.remote() / "right.txt"), "by the right button");
    }
  }
}

// With "show actual icons" set, a program's icon is the agent's (its
// sheet of paper: a black outline round white, transparent outside); other
// files keep the icon of their kind.
TEST(FilesWindow, ProgramsShowTheAgentsIconsWhenAsked) {
  WindowAgent agent;
  writeFile(agent.remote() / "tool.exe", "MZ");
  writeFile(agent.remote() / "plain.txt", "p");
  const uint32_t before = loadFilesSettings().options;
  ASSERT_TRUE(saveFilesOptions(before | setting_bit::kActualIcons));
  RemoteFilesWindow window;
  openDrive(window, agent);
  auto pixelOf = [&](const std::string& name, QPoint at) {
    const int row = window.model()->rowNamed(name);
    const QIcon icon = window.model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
    return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32).pixel(at);
  };
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return pixelOf("tool.exe", {4, 16}) == 0xFF000000u;
      },
      kLongWaitMs));
  EXPECT_EQ(pixelOf("tool.exe", {16, 16}), 0xFFFFFFFFu);
  EXPECT_EQ(qAlpha(pixelOf("tool.exe", {0, 0})), 0);
  EXPECT_NE(pixelOf("plain.txt", {4, 16}), 0xFF000000u);
  saveFilesOptions(before);
}

}  // namespace
}  // namespace zel::ftbrowser::window
