// The remote execute bar as the operator uses it: the frame connected to
// the reference agent, keys typed into the focused command-line box, the
// program run on the agent through libzelfiles.so and polled to its end,
// the remembered command lines, and the bar's enable rule.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/registry/registry.h"
#include "refagent/ft_agent_channel.h"
#include "tests/connect_test_support.h"
#include "viewer/address_box.h"
#include "viewer/command_ids.h"
#include "viewer/command_line.h"
#include "viewer/main_frame.h"
#include "viewer/remote_execute_bar.h"
#include "viewer/tests/viewer_test_support.h"

namespace zel::viewer {
namespace {

namespace fs = std::filesystem;

// An agent that runs command lines in a folder of its own on channel 6.
class ExecuteAgent {
 public:
  explicit ExecuteAgent(uint16_t version, uint32_t rights = 0xF1)
      : host_(profile(version, rights)) {
    root_ =
        fs::path(::testing::TempDir()) / ("zelbar-" + std::to_string(getpid()) + "-" +
                                          std::to_string(version) + "-" + std::to_string(rights));
    fs::remove_all(root_);
    fs::create_directories(root_);
    host_.agent().view().setRecording(false);
    refagent::ft::FtServerOptions options;
    options.root = root_.string();
    options.allowExecute = true;
    channel_ = std::make_unique<refagent::ft::FtViewChannel>(host_.agent().view(), options, 6);
  }
  ~ExecuteAgent() {
    channel_.reset();
    fs::remove_all(root_);
  }
  const std::string& address() const { return host_.text(); }
  const fs::path& root() const { return root_; }

 private:
  static refagent::AgentProfile profile(uint16_t version, uint32_t rights) {
    refagent::AgentProfile p;
    p.version = version;
    p.rights = rights;
    return p;
  }
  zel::testing::AgentHost host_;
  fs::path root_;
  std::unique_ptr<refagent::ft::FtViewChannel> channel_;
};

class ExecuteBarTest : public testing::ViewerRegistryTest {
 protected:
  std::unique_ptr<MainFrame> open(const std::string& commandLine) {
    auto frame = testing::openFrame(commandLine);
    QApplication::setActiveWindow(frame.get());
    return frame;
  }
};

TEST(RemoteExecuteRule, VersionAndTheRightToRunPrograms) {
  struct Case {
    int32_t version;
    int32_t rights;
    bool versionOnly;
    bool allowed;
  };
  for (const Case& c : std::vector<Case>{{2065, 0x80, false, true},
                                         {2064, 0x80, false, false},
                                         {2065, 0x7F, false, false},
                                         {2065, 0x00, true, true},
                                         {2064, 0xFF, true, false},
                                         {0x900, 0xF1, false, true}}) {
    EXPECT_EQ(remoteExecuteAllowed(c.version, c.rights, c.versionOnly), c.allowed)
        << c.version << " " << c.rights << " " << c.versionOnly;
  }
}

TEST_F(ExecuteBarTest, TheBarIsEnabledByTheAgentsVersionAndRights) {
  struct Case {
    uint16_t version;
    uint32_t rights;
    bool enabled;
  };
  for (const Case& c :
       std::vector<Case>{{0x900, 0xF1, true}, {0x810, 0xF1, false}, {0x900, 0x71, false}}) {
    ExecuteAgent agent(c.version, c.rights);
    registry::writeMultiText(registry::Hive::kLocalMachine, kFileTransferKey, "Apps", {"ls"});
    auto frame = open("-A" + agent.address() + " -c\"Remote Execute\"");
    RemoteExecuteBar* bar = frame->executeBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->present());
    // Until the first connection the bar stays enabled.
    EXPECT_TRUE(bar->box()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->connected(); }, 60000));
    EXPECT_EQ(bar->box()->isEnabled(), c.enabled) << c.version << " " << c.rights;
    EXPECT_EQ(bar->browseAction()->isEnabled(), c.enabled);
    EXPECT_EQ(bar->runAction()->isEnabled(), c.enabled);
    EXPECT_EQ(bar->box()->currentText().isEmpty(), !c.enabled);
    // View > Remote Execute takes the bar away and brings it back; while
    // connected only the version decides then.
    frame->commandAction(command::kRemoteExecuteView)->trigger();
    EXPECT_FALSE(bar->present());
    frame->commandAction(command::kRemoteExecuteView)->trigger();
    ASSERT_TRUE(bar->present());
    EXPECT_EQ(bar->box()->isEnabled(), c.version > 2064);
    frame->close();
  }
}

TEST_F(ExecuteBarTest, TypedCommandLinesRunOnTheAgentAndTheLastTenAreRemembered) {
  ExecuteAgent agent(0x900);
  std::vector<std::string> stored;
  for (int i = 0; i < 15; ++i)
    stored.push_back("stored " + std::to_string(i));
  registry::writeMultiText(registry::Hive::kLocalMachine, kFileTransferKey, "Apps", stored);
  ASSERT_EQ(mkfifo((agent.root() / "gate").c_str(), 0600), 0);

  auto frame = open("-A" + agent.address());
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->connected(); }, 60000));
  // The focus command adds the bar when it is missing and focuses its box.
  frame->postCommand(command::kExecuteFocus);
  RemoteExecuteBar* bar = frame->executeBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->present() && bar->box()->hasFocus(); }, 10000));
  // A hand-written list longer than 10 is loaded whole.
  EXPECT_EQ(bar->box()->entries(), stored);
  EXPECT_EQ(bar->box()->currentText().toStdString(), "stored 0");

  QWidget* edit = QApplication::focusWidget();
  ASSERT_NE(edit, nullptr);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  EXPECT_FALSE(bar->runAction()->isEnabled());
  QTest::keyClicks(edit, "touch ran; read line < gate; exit 2");
  EXPECT_TRUE(bar->runAction()->isEnabled());
  QTest::keyClick(edit, Qt::Key_Return);

  // Started: remembered at the top (the list shrinks to 10) and polled.
  ASSERT_TRUE(bar->hasSession());
  EXPECT_TRUE(bar->polling());
  std::vector<std::string> expected{"touch ran; read line < gate; exit 2"};
  expected.insert(expected.end(), stored.begin(), stored.begin() + 9);
  EXPECT_EQ(bar->box()->entries(), expected);
  {
    const int gate = ::open((agent.root() / "gate").c_str(), O_WRONLY);
    ASSERT_GE(gate, 0);
    ASSERT_EQ(write(gate, "go\n", 3), 3);
    ::close(gate);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->polling(); }, 60000));
  EXPECT_TRUE(fs::exists(agent.root() / "ran"));

  // Tab moves to the address box; a new address stops the execute session.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_TRUE(frame->addressBox()->isAncestorOf(QApplication::focusWidget()) ||
              QApplication::focusWidget() == frame->addressBox());
  EXPECT_EQ(bar->sessionAddress(), agent.address());
  frame->addressBox()->setText("127.1.2.0:1761");
  frame->postMessage(frame_message::kTakeTypedAddress);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->hasSession(); }, 10000));

  frame->close();
  frame.reset();
  EXPECT_EQ(registry::readMultiText(registry::Hive::kLocalMachine, kFileTransferKey, "Apps"),
            std::optional<std::vector<std::string>>(expected));
}

// The names a list of the program browser shows, in order.
std::vector<std::string> shownNames(QAbstractItemView* list) {
  std::vector<std::string> names;
  for (int row = 0; row < list->model()->rowCount(); ++row)
    names.push_back(list->model()->index(row, 0).data().toString().toStdString());
  return names;
}

// Runs `steps` on the program browser once Browse has opened it (it is
// modal: the steps run inside its own event loop).
void inBrowser(std::function<void(QWidget*)> steps) {
  QTimer::singleShot(0, [steps] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal->objectName() != QStringLiteral("RemoteBrowse")) {
      inBrowser(steps);
      return;
    }
    steps(modal);
    // Steps that failed half-way leave the browser open: it is closed, so
    // that the test reports them instead of waiting for ever.
    if (!QTest::qWaitFor([modal] { return !modal->isVisible(); }, 60000)) {
      ADD_FAILURE() << "the browser is still open";
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    }
  });
}

void clickBrowse(RemoteExecuteBar* bar) {
  QToolButton* button = nullptr;
  for (QObject* object : bar->browseAction()->associatedObjects()) {
    if (auto* tool = qobject_cast<QToolButton*>(object)) button = tool;
  }
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
}

// Browse chooses a program on the agent: its drive opened with a
// double-click, a folder likewise, the program clicked and Open pressed,
// or a full path typed into File name; the path lands in the box. Only
// folders and programs are listed, also a program whose name has a second
// dot.
TEST_F(ExecuteBarTest, BrowseChoosesAProgramOnTheAgent) {
  ExecuteAgent agent(0x900);
  fs::create_directories(agent.root() / "tools");
  for (const char* name : {"tools/run.exe", "tools/setup.v2.exe", "tools/notes.txt", "top.bat"})
    std::ofstream(agent.root() / name) << "x";

  auto frame = open("-A" + agent.address());
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->connected(); }, 60000));
  frame->postCommand(command::kExecuteFocus);
  RemoteExecuteBar* bar = frame->executeBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->present() && bar->box()->hasFocus(); }, 10000));

  using Names = std::vector<std::string>;
  Names drives, top, tools;
  inBrowser([&](QWidget* dialog) {
    auto* list = dialog->findChild<QListView*>(QStringLiteral("BrowseList"));
    ASSERT_NE(list, nullptr);
    auto openRow = [&](const std::string& name, const Names& then, Names& seen) {
      Names before = shownNames(list);
      const auto at = std::find(before.begin(), before.end(), name);
      ASSERT_NE(at, before.end()) << name;
      const QModelIndex index = list->model()->index(static_cast<int>(at - before.begin()), 0);
      list->scrollTo(index);
      // A double-click as the mouse makes it: a click, then the second
      // press that the window system reports as a double-click.
      const QPoint point = list->visualRect(index).center();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, point);
      EXPECT_TRUE(QTest::qWaitFor([&] { return shownNames(list) == then; }, 60000))
          << ::testing::PrintToString(shownNames(list));
      seen = shownNames(list);
    };
    // The machine's drives first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() > 0; }, 60000));
    drives = shownNames(list);
    openRow(drives.front(), Names{"tools", "top.bat"}, top);
    openRow("tools", Names{"run.exe", "setup.v2.exe"}, tools);
    const QModelIndex run = list->model()->index(0, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(run).center());
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("FileName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "run.exe");
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Open")), Qt::LeftButton);
  });
  clickBrowse(bar);
  EXPECT_EQ(drives.size(), 1u);
  EXPECT_EQ(top, (Names{"tools", "top.bat"}));
  EXPECT_EQ(tools, (Names{"run.exe", "setup.v2.exe"}));
  EXPECT_EQ(bar->box()->currentText().toStdString(), "C:\\tools\\run.exe");
  EXPECT_TRUE(bar->runAction()->isEnabled());

  // A full path typed into File name, with Enter, chooses at once (names
  // are looked up without regard to case).
  inBrowser([&](QWidget* dialog) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("FileName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(dialog->focusWidget(), name);  // File name has the focus
    // The box's text opens the browser on that file in its folder.
    EXPECT_TRUE(QTest::qWaitFor([&] { return name->text() == "run.exe"; }, 60000));
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, "c:\\TOOLS\\setup.v2.exe");
    QTest::keyClick(name, Qt::Key_Return);
  });
  clickBrowse(bar);
  EXPECT_EQ(bar->box()->currentText().toStdString(), "C:\\tools\\setup.v2.exe");

  // Cancel leaves the box as it was.
  inBrowser([](QWidget* dialog) {
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Cancel")), Qt::LeftButton);
  });
  clickBrowse(bar);
  EXPECT_EQ(bar->box()->currentText().toStdString(), "C:\\tools\\setup.v2.exe");
  frame->close();
}

}  // namespace
}  // namespace zel::viewer
