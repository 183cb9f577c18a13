// The frame under the offscreen platform, with the real session-information
// control and transport: tools offered, restricted mode, the connection
// sequence's fallback, option toggles, and what is saved when it closes.
#include "viewer/main_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <fstream>
#include <functional>
#include <future>

#include "platform/options/program_options.h"
#include "platform/registry/registry.h"
#include "refagent/reference_agent.h"
#include "tests/connect_test_support.h"
#include "viewer/address_box.h"
#include "viewer/command_ids.h"
#include "viewer/command_line.h"
#include "viewer/connection_notice.h"
#include "viewer/connection_state.h"
#include "viewer/container_settings.h"
#include "viewer/external_endpoint.h"
#include "viewer/hotkey_dialog.h"
#include "viewer/performance_dialog.h"
#include "viewer/recent_list.h"
#include "viewer/remote_view_host.h"
#include "viewer/session_info_pane.h"
#include "viewer/tests/viewer_test_support.h"
#include "viewer/tool_availability.h"

namespace zel::viewer {
namespace {

using registry::Hive;

class MainFrameTest : public testing::ViewerRegistryTest {
 protected:
  std::unique_ptr<MainFrame> open(const std::string& commandLine) {
    return testing::openFrame(commandLine);
  }
  static void registerClassKey(std::string_view classId) {
    ASSERT_EQ(registry::createKey(Hive::kClassesRoot, "CLSID\\" + std::string(classId)),
              registry::Status::kOk);
  }
  static QTreeWidget* messageList(MainFrame& frame) {
    SessionInfoPane* pane = frame.sessionInfoPane();
    return pane != nullptr ? pane->findChild<QTreeWidget*>() : nullptr;
  }
  // Gives the address box the keyboard focus, as a click into it does, and
  // types into whatever has the focus then, as a keyboard does.
  static QWidget* focusAddressBox(MainFrame& frame) {
    frame.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&frame));
    frame.addressBox()->setFocus(Qt::MouseFocusReason);
    QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(focused, frame.addressBox()) << "the box itself has the focus";
    return focused;
  }
  static void typeAddress(MainFrame& frame, const std::string& text, int enterKey = Qt::Key_Return,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focused = focusAddressBox(frame);
    if (focused == nullptr) return;
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focused, QString::fromStdString(text));
    QTest::keyClick(focused, static_cast<Qt::Key>(enterKey), modifiers);
  }
  // Makes the window the active one, as a click on it would, so that keys
  // reach its focused widget and its shortcuts.
  static bool activate(QWidget* window) {
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
  }
  // Opens Options > Hotkey Settings and runs `answer` on the dialog once it
  // is active; the dialog is cancelled when `answer` left it open.
  static void answerHotkeyDialog(MainFrame& frame,
                                 const std::function<void(HotkeyDialog*)>& answer) {
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<HotkeyDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      const auto closeAnyway = qScopeGuard([dialog] {
        if (dialog->isVisible()) dialog->reject();
      });
      ASSERT_TRUE(activate(dialog));
      answer(dialog);
    });
    frame.commandAction(command::kHotkeySettings)->trigger();
  }
  static std::vector<std::string> messages(MainFrame& frame) {
    std::vector<std::string> lines;
    if (QTreeWidget* list = messageList(frame)) {
      for (int i = 0; i < list->topLevelItemCount(); ++i) {
        lines.push_back(list->topLevelItem(i)->text(0).toStdString());
      }
    }
    return lines;
  }
};

TEST_F(MainFrameTest, StartsWithAnAddressConnectsAndShowsTheSession) {
  refagent::AgentProfile profile;
  profile.machineName = "LAB-PC";
  profile.securityType = 0;
  zel::testing::AgentHost host(profile);
  auto frame = open("-A" + host.text());
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->connected(); }, 60000));
  EXPECT_EQ(frame->statusIconState(), "connected");
  const std::string title = frame->windowTitle().toStdString();
  EXPECT_EQ(QString::fromStdString(title).toLower().toStdString(),
            "remote control - lab-pc  (" + host.formatted() + ")");
  // The address keeps the port it was given, so the tools reach the same agent.
  EXPECT_EQ(frame->currentAddress(), host.text());
  EXPECT_EQ(frame->addressBox()->text(), frame->currentAddress());
  ASSERT_TRUE(QTest::qWaitFor([&] { return messages(*frame).size() >= 2; }, 10000));
  const auto lines = messages(*frame);
  auto has = [&](const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.size() > text.size() && line.ends_with(" " + text);
    });
  };
  EXPECT_TRUE(has("Attempting to contact agent on " + host.text()));
  EXPECT_TRUE(has("Connected to the client machine."));

  // Hiding the pane keeps the session and the title.
  frame->postCommand(command::kSessionMessages);
  QTest::qWait(50);
  EXPECT_FALSE(frame->sessionInfoPane()->isVisible());
  EXPECT_TRUE(frame->connected());
  EXPECT_EQ(frame->windowTitle().toStdString(), title);

  frame->close();
  EXPECT_TRUE(host.agent().waitFor([](const auto& c) { return c.endSessions == 1; },
                                   std::chrono::seconds(30)))
      << "closing ends the session";
  EXPECT_EQ(registry::readNumber(Hive::kLocalMachine, kContainerKey, "Session Info Visible"), 0u);
}

TEST_F(MainFrameTest, ABatchListWithoutToolsEndsTheRunOnceConnected) {
  refagent::AgentProfile profile;
  profile.securityType = 0;
  zel::testing::AgentHost host(profile);
  // Without the file-transfer browser library the list's items are skipped;
  // the unattended run still ends.
  auto frame = open("-A" + host.text() + " -c\"File List:1,/tmp/a,C:\\a\"");
  bool ended = false;
  QObject::connect(frame.get(), &MainFrame::frameDestroyed, [&] { ended = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 60000));
  EXPECT_FALSE(frame->isVisible());
  EXPECT_TRUE(host.agent().waitFor([](const auto& c) { return c.endSessions == 1; },
                                   std::chrono::seconds(30)));
}

TEST_F(MainFrameTest, TheAddressBoxReconnectsOnlyToAnotherAddressOrWhenNotConnected) {
  refagent::AgentProfile profile;
  profile.machineName = "LAB-PC";
  profile.securityType = 0;
  zel::testing::AgentHost host(profile);
  auto frame = open("-A" + host.text());
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->connected(); }, 60000));
  const uint32_t queries = host.agent().counters().queries;

  // Enter on the connected address does nothing.
  QTest::keyClick(focusAddressBox(*frame), Qt::Key_Return);
  QTest::qWait(300);
  EXPECT_TRUE(frame->connected());
  EXPECT_EQ(host.agent().counters().queries, queries);

  // Another address replaces the session, and goes to the top of the list.
  typeAddress(*frame, "127.77.8.11");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->connected(); }, 30000));
  EXPECT_EQ(frame->currentAddress(), "127.77.8.11");
  EXPECT_EQ(frame->addressBox()->entries().front(), "127.77.8.11");
  EXPECT_EQ(frame->windowTitle(), "Remote Control");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto lines = messages(*frame);
        return !lines.empty() && lines.back().ends_with("Unable to locate the agent.");
      },
      30000));

  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->connection().phase == ConnectionPhase::kFailed; },
                              30000));
  EXPECT_EQ(frame->statusIconState(), "not connected");

  // Not connected, the same address again tries again (Keypad Enter too).
  const size_t before = messages(*frame).size();
  QTest::keyClick(focusAddressBox(*frame), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return messages(*frame).size() != before; }, 30000));
  frame->close();
}

TEST_F(MainFrameTest, AFirstStartIsReadyAndTypingAnAddressConnects) {
  refagent::AgentProfile profile;
  profile.machineName = "LAB-PC";
  profile.securityType = 0;
  zel::testing::AgentHost host(profile);
  auto frame = open("");
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->sessionInfoPane() != nullptr; }, 10000));
  // Nothing to connect to: a ready window, no error anywhere.
  EXPECT_EQ(frame->connection().phase, ConnectionPhase::kIdle);
  EXPECT_EQ(frame->statusIconState(), "not connected");
  ConnectionNotice* notice = frame->remoteViewHost()->notice();
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->headline(), "Not connected");
  EXPECT_FALSE(notice->retryButton()->isVisible());
  EXPECT_EQ(frame->sessionInfoPane()->windowTitle(), "Diagnostics - Not connected");
  EXPECT_FALSE(QTest::qWaitFor([&] { return !messages(*frame).empty(); }, 1500))
      << "no session was started: " << messages(*frame).front();

  // Typed into the focused box and Keypad Enter: connected, listed, in step.
  typeAddress(*frame, host.text(), Qt::Key_Enter, Qt::KeypadModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->connected(); }, 60000));
  EXPECT_EQ(frame->currentAddress(), host.text());
  EXPECT_EQ(frame->addressBox()->entries(), std::vector<std::string>{host.text()});
  EXPECT_EQ(frame->addressBox()->text(), host.text());
  EXPECT_EQ(frame->connection().phase, ConnectionPhase::kConnected);
  EXPECT_EQ(notice->headline(), "Connected to lab-pc");
  EXPECT_EQ(frame->statusIconState(), "connected");
  EXPECT_EQ(frame->sessionInfoPane()->windowTitle(), "Diagnostics - Connected to lab-pc");
  EXPECT_EQ(frame->windowTitle().toLower().toStdString(),
            "remote control - lab-pc  (" + host.formatted() + ")");
  frame->close();
}

TEST_F(MainFrameTest, AStartWithoutAnAddressContactsTheLastOneAndSaysSo) {
  refagent::AgentProfile profile;
  profile.machineName = "LAB-PC";
  profile.securityType = 0;
  zel::testing::AgentHost host(profile);
  saveRecentList(kContainerKey, "Addresses", {host.text(), "127.77.8.30"});
  const ParsedCommandLine parsed = parseCommandLine(tokenizeCommandLine(""));
  MainFrame frame(parsed.options);
  std::vector<std::pair<ConnectionPhase, QString>> shown;
  QObject::connect(&frame, &MainFrame::connectionChanged, [&] {
    shown.emplace_back(frame.connection().phase, frame.remoteViewHost()->notice()->detail());
  });
  frame.showAsSaved();
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame.connected(); }, 60000));
  EXPECT_EQ(frame.currentAddress(), host.text());
  // On the way it said what it was doing.
  const auto connecting = std::find_if(shown.begin(), shown.end(), [](const auto& state) {
    return state.first == ConnectionPhase::kConnecting;
  });
  ASSERT_NE(connecting, shown.end());
  EXPECT_NE(connecting->second.indexOf("address used last"), -1)
      << connecting->second.toStdString();
  frame.close();
}

TEST_F(MainFrameTest, AHookedKeyboardShowsInTheStatusBarAndTakesTheMnemonics) {
  auto frame = open("-A127.77.8.12");
  frame->postMessage(frame_message::kKeyboardHooked, 1);
  QTest::qWait(20);
  EXPECT_EQ(frame->keyboardPaneText(), "KB");
  std::vector<QString> titles;
  for (QAction* menu : frame->menuBar()->actions())
    titles.push_back(menu->text());
  EXPECT_EQ(titles.front(), "File");
  frame->postMessage(frame_message::kKeyboardHooked, 0);
  QTest::qWait(20);
  EXPECT_EQ(frame->keyboardPaneText(), "");
  EXPECT_EQ(frame->menuBar()->actions().front()->text(), "&File");
  frame->close();
}

TEST_F(MainFrameTest, AClickOnTheKeyboardPaneTogglesTheCapture) {
  refagent::AgentProfile profile;
  profile.machineName = "KB-PC";
  profile.securityType = 0;
  zel::testing::AgentHost host(profile);
  ASSERT_EQ(testing::runRegistrationStep(
                {(testing::testProgramDirectory() / "libzelscreen.so").string()}),
            0);
  auto frame = open("-A" + host.text() + " -cR");
  const auto closeAnyway = qScopeGuard([&] { frame->close(); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->remoteViewHost()->sessionRunning(); }, 60000));
  ASSERT_TRUE(activate(frame.get()));
  auto* pane = frame->findChild<QWidget*>("keyboardPane");
  ASSERT_NE(pane, nullptr);
  QWidget* view = frame->remoteViewHost()->control()->widget();
  // The view with the keyboard focus captures the keyboard once its session
  // takes keys.
  view->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->keyboardPaneText() == "KB"; }, 30000));
  // Each click turns the capture the other way, and the pane follows it.
  QString shown = frame->keyboardPaneText();
  for (int click = 0; click < 3; ++click) {
    const QString expected = shown == "KB" ? "" : "KB";
    QTest::mouseClick(pane, Qt::LeftButton, Qt::NoModifier, pane->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->keyboardPaneText() == expected; }, 10000))
        << "click " << click << " should show \"" << expected.toStdString() << "\"";
    shown = frame->keyboardPaneText();
    QWidget* focused = QApplication::focusWidget();
    EXPECT_TRUE(focused == view || view->isAncestorOf(focused)) << "the view has the keyboard";
  }
}

TEST_F(MainFrameTest, ToolsWithoutARegisteredClassAreNotOffered) {
  auto frame = open("-A127.77.8.1");
  EXPECT_TRUE(frame->menuOffers(command::kRemoteControl));
  EXPECT_TRUE(frame->toolbarOffers(command::kRemoteControl));
  for (int id : {command::kChat, command::kReboot, command::kFileTransfer}) {
    EXPECT_FALSE(frame->menuOffers(id)) << id;
    EXPECT_FALSE(frame->toolbarOffers(id)) << id;
  }
  // The file-transfer browser library lies beside the program: remote
  // execute is offered even where its folder class is not registered.
  EXPECT_TRUE(frame->menuOffers(command::kRemoteExecuteView));
  EXPECT_TRUE(frame->menuOffers(command::kSessionMessages));
  EXPECT_FALSE(frame->toolbarOffers(command::kSendCtrlAltDel)) << "keystroke buttons hidden";
  frame->close();
}

TEST_F(MainFrameTest, RestrictedModeKeepsOnlyTheToolsNamed) {
  for (std::string_view id : {kChatClassId, kRebootClassId, kFileTransferFolderClassId}) {
    registerClassKey(id);
  }
  auto frame = open("-L -c\"Chat\" -A127.77.8.2");
  EXPECT_TRUE(frame->menuOffers(command::kChat));
  EXPECT_TRUE(frame->toolbarOffers(command::kChat));
  for (int id : {command::kRemoteControl, command::kFileTransfer, command::kReboot}) {
    EXPECT_FALSE(frame->menuOffers(id)) << id;
    EXPECT_FALSE(frame->toolbarOffers(id)) << id;
  }
  EXPECT_FALSE(frame->menuOffers(command::kRemoteExecuteView));
  frame->close();

  auto unrestricted = open("-L -A127.77.8.2");
  for (int id :
       {command::kRemoteControl, command::kChat, command::kFileTransfer, command::kReboot}) {
    EXPECT_TRUE(unrestricted->menuOffers(id)) << "restricted mode without tools keeps " << id;
  }
  unrestricted->close();
}

TEST_F(MainFrameTest, AFailedFirstAddressWalksTheFallbacksWhenToolsWereAsked) {
  // Nobody listens on these loopback addresses.
  auto frame = open("-A127.77.8.3 -A127.77.8.4 -cR -N");
  EXPECT_EQ(frame->currentAddress(), "127.77.8.3");
  EXPECT_FALSE(frame->addressBox()->isVisible()) << "-N";
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->currentAddress() == "127.77.8.4"; }, 60000));
  EXPECT_EQ(frame->addressBox()->text(), "127.77.8.4");
  EXPECT_EQ(frame->addressBox()->entries(), (std::vector<std::string>{"127.77.8.4", "127.77.8.3"}));
  // The session falls back to UDP; the agent query gets no answer there.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        std::vector<std::string> lines = messages(*frame);
        return !lines.empty() &&
               lines.back().find("Unable to locate the agent.") != std::string::npos;
      },
      60000));
  EXPECT_FALSE(frame->connected());
  EXPECT_EQ(frame->statusIconState(), "not connected");
  EXPECT_EQ(frame->windowTitle(), "Remote Control");
  frame->close();
}

TEST_F(MainFrameTest, WithoutToolsAFailureStaysOnTheFirstAddress) {
  auto frame = open("-A127.77.8.5 -A127.77.8.6");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !messages(*frame).empty(); }, 60000));
  QTest::qWait(300);
  EXPECT_EQ(frame->currentAddress(), "127.77.8.5");
  frame->close();
}

TEST_F(MainFrameTest, ClosingSavesSettingsListsPlacesAndTheSessionLog) {
  const std::filesystem::path logs = scratch_ / "logs";
  std::filesystem::create_directories(logs);
  auto frame = open("-A127.77.8.7 -T14:30 -cR -c\"Save Log:" + logs.string() + "/\"");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !messages(*frame).empty(); }, 60000));
  frame->postCommand(command::kAutoScroll);
  frame->postCommand(command::kBlankClientScreen);
  frame->postCommand(command::kKeystrokeButtons);
  QTest::qWait(50);
  EXPECT_EQ(frame->viewerSettings().autoScroll, 0u);
  EXPECT_EQ(frame->viewerSettings().blankClientScreen, 1);
  EXPECT_TRUE(frame->toolbarOffers(command::kSendCtrlAltDel));
  frame->close();

  auto number = [](std::string_view key, std::string_view name) {
    return registry::readNumber(Hive::kLocalMachine, key, name);
  };
  EXPECT_EQ(number(kContainerKey, "AutoScroll"), 0u);
  EXPECT_EQ(number(kContainerKey, "Blank Client Screen"), 1u);
  EXPECT_EQ(number(kContainerKey, "Show Keyboard Buttons"), 8u);
  EXPECT_EQ(number(kContainerKey, "Session Info Visible"), 8u);
  EXPECT_EQ(number(kContainerKey, "Toolbar Dock State"), 1u);
  EXPECT_EQ(number(std::string(kContainerKey) + "\\Session Info", "DockID"), 59422u);
  EXPECT_EQ(registry::readMultiText(Hive::kLocalMachine, kContainerKey, "Addresses"),
            std::vector<std::string>{"127.77.8.7"});
  // The session's messages, named after the first address and the start time.
  const std::filesystem::path log = logs / "127.77.8.7_14_30.rclog";
  ASSERT_TRUE(std::filesystem::exists(log));
  EXPECT_GT(std::filesystem::file_size(log), 0u);

  // The next frame takes the saved values; its log, saved within the same
  // minute under the same name, goes beside the first one.
  auto again = open("-A127.77.8.7 -T14:30 -cR -c\"Save Log:" + logs.string() + "/\"");
  EXPECT_FALSE(again->commandAction(command::kAutoScroll)->isChecked());
  EXPECT_TRUE(again->commandAction(command::kBlankClientScreen)->isChecked());
  EXPECT_TRUE(again->toolbarOffers(command::kSendCtrlAltDel));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !messages(*again).empty(); }, 60000));
  const auto firstSize = std::filesystem::file_size(log);
  again->close();
  EXPECT_EQ(std::filesystem::file_size(log), firstSize);
  const std::filesystem::path second = logs / "127.77.8.7_14_30-2.rclog";
  ASSERT_TRUE(std::filesystem::exists(second));
  EXPECT_GT(std::filesystem::file_size(second), 0u);
}

TEST_F(MainFrameTest, TheToolbarComesBackDockedOrFloatingWhereItWasSaved) {
  struct Case {
    const char* name;
    uint32_t dockState, x, y;  // as stored before the start
    bool floating;             // as the frame shows it
    int shownX, shownY;
  };
  const Case cases[] = {
      {"floating", 0, 140, 90, true, 140, 90},
      {"floating right of the desktop", 0, 100000, 90, true, 0, 90},
      {"floating below the desktop", 0, 140, 100000, true, 140, 0},
      {"docked", 1, 140, 90, false, 0, 0},
  };
  auto number = [](std::string_view name) {
    return registry::readNumber(Hive::kLocalMachine, kContainerKey, name);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, value] : {std::pair{"Toolbar Dock State", c.dockState},
                                      std::pair{"Toolbar x", c.x}, std::pair{"Toolbar y", c.y}}) {
      ASSERT_EQ(registry::writeNumber(Hive::kLocalMachine, kContainerKey, name, value),
                registry::Status::kOk);
    }
    auto frame = open("-A127.77.8.18");
    auto* toolbar = frame->findChild<QToolBar*>("toolbar");
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->isFloating(), c.floating);
    EXPECT_TRUE(toolbar->isVisible());
    if (c.floating) {
      EXPECT_EQ(toolbar->pos(), QPoint(c.shownX, c.shownY));
      EXPECT_TRUE(toolbar->isAncestorOf(frame->addressBox())) << "the address box floats along";
    }
    frame->close();
    // What the frame saves brings it back the same way.
    EXPECT_EQ(number("Toolbar Dock State"), c.floating ? 0u : 1u);
    EXPECT_EQ(number("Toolbar x"), static_cast<uint32_t>(c.shownX));
    EXPECT_EQ(number("Toolbar y"), static_cast<uint32_t>(c.shownY));
  }
}

TEST_F(MainFrameTest, PerformanceSettingsShowTheStoredDepthAndKeepWhatOkGives) {
  // A 32-bit value of 0x104 is taken as 4, and a text as nothing.
  ASSERT_EQ(registry::writeNumber(Hive::kLocalMachine, kContainerKey, "Color Depth", 0x104),
            registry::Status::kOk);
  ASSERT_EQ(registry::writeText(Hive::kLocalMachine, kContainerKey, "Suppress Wallpaper", "1"),
            registry::Status::kOk);
  auto frame = open("-A127.77.8.10");
  int shownPosition = 0;
  bool shownWallpaper = true;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<PerformanceDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    shownPosition = dialog->depthSlider()->value();
    shownWallpaper = dialog->wallpaperBox()->isChecked();
    dialog->depthSlider()->setValue(1);
    dialog->wallpaperBox()->setChecked(true);
    dialog->accept();
  });
  frame->commandAction(command::kPerformanceSettings)->trigger();
  EXPECT_EQ(shownPosition, 4);
  EXPECT_FALSE(shownWallpaper);
  EXPECT_EQ(frame->viewerSettings().colorDepth, 255);
  EXPECT_EQ(frame->viewerSettings().suppressWallpaper, 1u);
  frame->close();
  EXPECT_EQ(registry::readNumber(Hive::kLocalMachine, kContainerKey, "Color Depth"), 255u);
  EXPECT_EQ(registry::readNumber(Hive::kLocalMachine, kContainerKey, "Suppress Wallpaper"), 1u);
}

TEST_F(MainFrameTest, HotkeySettingsRefuseADuplicateAndSaveTheTable) {
  auto frame = open("-A127.77.8.13");
  constexpr uint16_t kCtrlAltR = 0x0652;
  QString message;
  QWidget* focusedAfterRefusal = nullptr;
  HotkeyEdit* closeField = nullptr;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<HotkeyDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field(0)->value(), kCtrlAltR) << "the default of Refresh";
    closeField = dialog->field(3);
    // Ctrl+Alt+R for both Refresh and Close viewing session.
    QTest::keyClick(closeField, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(closeField->value(), kCtrlAltR);
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      message = box->windowTitle() + "|" + box->text();
      box->accept();
    });
    dialog->accept();  // refused: the dialog stays open
    focusedAfterRefusal = dialog->focusWidget();
    QTest::keyClick(closeField, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    dialog->accept();
  });
  frame->commandAction(command::kHotkeySettings)->trigger();
  EXPECT_EQ(message.toStdString(),
            "Remote Control|A duplicate hot key was found.  Please enter a unique hot key.");
  EXPECT_EQ(focusedAfterRefusal, closeField) << "the other field holding the duplicate";
  EXPECT_EQ(frame->hotkeys()[3].keyCode, 0x51);
  EXPECT_EQ(frame->hotkeys()[5].keyCode, 0x31) << "the keyboard's hotkey as it was";
  const std::string stop = std::string(kContainerKey) + "\\HOTKEYS\\Stop";
  EXPECT_EQ(registry::readNumber(Hive::kLocalMachine, stop, "Virtual Key Code"), 0x51u);
  EXPECT_EQ(registry::readNumber(Hive::kLocalMachine, stop, "Key Modifiers"), 6u);
  frame->close();
  EXPECT_EQ(loadHotkeys()[3].keyCode, 0x51);
}

TEST_F(MainFrameTest, HotkeyFieldsTakeOnlyCtrlOrAltChordsAndEnterOrEscEndTheDialog) {
  auto frame = open("-A127.77.8.14");
  // Keys go to the focused field as a keyboard delivers them.
  auto focused = [] { return QApplication::focusWidget(); };
  struct Typed {
    int key;
    Qt::KeyboardModifiers modifiers;
    uint16_t value;  // the field's value after the key
  };
  const Typed typed[] = {
      {Qt::Key_P, Qt::NoModifier, 0x0652},                           // plain: no hotkey
      {Qt::Key_P, Qt::ShiftModifier, 0x0652},                        // Shift alone: no hotkey
      {Qt::Key_F5, Qt::NoModifier, 0x0652},                          // a function key alone
      {Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, 0x0350},  // Ctrl + Shift + P
      {Qt::Key_P, Qt::AltModifier, 0x0450},                          // Alt + P
      {Qt::Key_P, Qt::ControlModifier | Qt::AltModifier, 0x0650},    // Ctrl + Alt + P
  };
  std::vector<uint16_t> values;
  QStringList labels;
  answerHotkeyDialog(*frame, [&](HotkeyDialog* dialog) {
    for (auto* label : dialog->findChildren<QLabel*>())
      labels << label->text();
    ASSERT_EQ(focused(), dialog->field(0));
    for (const Typed& t : typed) {
      QTest::keyClick(focused(), t.key, t.modifiers);
      values.push_back(dialog->field(0)->value());
    }
    QTest::keyClick(focused(), Qt::Key_Return);  // OK
  });
  std::vector<uint16_t> expected;
  for (const Typed& t : typed)
    expected.push_back(t.value);
  EXPECT_EQ(values, expected);
  EXPECT_TRUE(labels.contains("Release or capture keyboard:")) << labels.join('|').toStdString();
  EXPECT_EQ(frame->hotkeys()[0].keyCode, 0x50) << "Enter confirmed the dialog";
  EXPECT_EQ(frame->hotkeys()[0].modifiers, 6);

  // Esc cancels: what was typed is dropped.
  answerHotkeyDialog(*frame, [&](HotkeyDialog*) {
    QTest::keyClick(focused(), Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(focused(), Qt::Key_Escape);
  });
  EXPECT_EQ(frame->hotkeys()[0].keyCode, 0x50);

  // The hotkeys beside their actions in the menu, the keyboard's among them,
  // and in the "KB" pane's tooltip.
  auto* menu = frame->findChild<QMenu*>("hotkeyMenu");
  ASSERT_NE(menu, nullptr);
  QStringList items;
  for (QAction* action : menu->actions())
    items << action->text();
  EXPECT_TRUE(items.contains("Refresh viewer\tCtrl+Alt+P")) << items.join('|').toStdString();
  EXPECT_TRUE(items.contains("Full-screen toggle\tCtrl+Alt+M"));
  EXPECT_TRUE(items.contains("Release or capture keyboard\tCtrl+Alt+1"));
  auto* keyboardPane = frame->findChild<QLabel*>("keyboardPane");
  ASSERT_NE(keyboardPane, nullptr);
  EXPECT_TRUE(keyboardPane->toolTip().contains("Ctrl + Alt + 1"))
      << keyboardPane->toolTip().toStdString();
  frame->close();
}

// Stands in for the desktop's browser: keeps the address it was asked to show.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened << url; }
};

TEST_F(MainFrameTest, HelpTopicsAndF1OpenTheManualAndAboutShowsTheVersion) {
  auto frame = open("-A127.77.8.15");
  UrlCatcher browser;
  QDesktopServices::setUrlHandler("file", &browser, "open");
  frame->commandAction(command::kHelpTopics)->trigger();
  ASSERT_TRUE(activate(frame.get()));
  QTest::keyClick(
      QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : frame.get(),
      Qt::Key_F1);
  QDesktopServices::unsetUrlHandler("file");
  ASSERT_EQ(browser.opened.size(), 2);
  for (const QUrl& url : browser.opened) {
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(QFileInfo(url.toLocalFile()).fileName(), "README.md");
    EXPECT_TRUE(QFileInfo::exists(url.toLocalFile())) << url.toString().toStdString();
    EXPECT_EQ(url.fragment(), "quick-start");
  }

  QString version;
  QTimer::singleShot(0, [&] {
    QWidget* about = QApplication::activeModalWidget();
    ASSERT_NE(about, nullptr);
    const auto closeAnyway = qScopeGuard([about] {
      if (about->isVisible()) about->close();
    });
    ASSERT_TRUE(activate(about));
    if (auto* line = about->findChild<QLabel*>("aboutVersion")) version = line->text();
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : about,
                    Qt::Key_Return);
  });
  frame->commandAction(command::kAbout)->trigger();
  EXPECT_EQ(version.toStdString(), "Version " + std::string(options::buildVersion()));
  frame->close();
}

// F1 and the Help button in both settings dialogs open the manual; F1 in a
// hotkey field is taken by the field.
TEST_F(MainFrameTest, HelpAndF1InTheSettingsDialogsOpenTheManual) {
  auto frame = open("-A127.77.8.17");
  struct Case {
    const char* name;
    int command;
    size_t helpFromF1InTheFirstField;  // how many pages F1 in the focused field opens
  };
  const Case cases[] = {
      {"performance settings", command::kPerformanceSettings, 1},
      {"hotkey settings", command::kHotkeySettings, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UrlCatcher browser;
    QDesktopServices::setUrlHandler("file", &browser, "open");
    size_t afterF1 = 0;
    size_t afterHelpButton = 0;
    bool helpButtonShown = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      // Whatever is found, the dialog ends, so that the command returns.
      auto end = qScopeGuard([dialog] { dialog->reject(); });
      ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr);
      QTest::keyClick(focused, Qt::Key_F1);
      afterF1 = static_cast<size_t>(browser.opened.size());
      QPushButton* help = nullptr;
      for (auto* button : dialog->findChildren<QPushButton*>()) {
        if (button->text().remove('&') == "Help") help = button;
      }
      ASSERT_NE(help, nullptr);
      helpButtonShown = help->isVisible();
      QTest::mouseClick(help, Qt::LeftButton);
      afterHelpButton = static_cast<size_t>(browser.opened.size());
      // F1 on the focused Help button is the dialog's help request.
      help->setFocus(Qt::TabFocusReason);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
      end.dismiss();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    frame->commandAction(c.command)->trigger();
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(afterF1, c.helpFromF1InTheFirstField);
    EXPECT_TRUE(helpButtonShown);
    EXPECT_EQ(afterHelpButton, afterF1 + 1);
    ASSERT_EQ(static_cast<size_t>(browser.opened.size()), afterF1 + 2);
    for (const QUrl& url : browser.opened) {
      EXPECT_EQ(QFileInfo(url.toLocalFile()).fileName(), "README.md");
      EXPECT_EQ(url.fragment(), "quick-start");
    }
  }
  frame->close();
}

TEST_F(MainFrameTest, AnOperatorWhoseSettingsCannotBeSavedIsToldOnce) {
  // The settings' folder lies below a file: neither the machine's hive nor
  // the user's overlay can be written there.
  const std::filesystem::path blocker = scratch_ / "a-file";
  std::ofstream(blocker) << "x";
  ::setenv("ZEL_REGISTRY_DIR", (blocker / "registry").c_str(), 1);
  auto frame = open("-A127.77.8.16");
  QMessageBox* box = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        box = frame->findChild<QMessageBox*>("settingsNotSaved");
        return box != nullptr && box->isVisible();
      },
      5000));
  EXPECT_TRUE(box->text().contains("cannot be saved")) << box->text().toStdString();
  box->close();
  frame->close();
  auto again = open("-A127.77.8.16");
  QTest::qWait(50);
  EXPECT_EQ(again->findChild<QMessageBox*>("settingsNotSaved"), nullptr) << "once per run";
  again->close();
}

TEST_F(MainFrameTest, OtherProcessesAskForTheAddressAndActivateTools) {
  auto frame = open("-A127.77.8.8");
  auto query = std::async(std::launch::async, [&] {
    ViewerAddress answer;
    return queryViewerAddress(frame->endpoint()->path(), answer) ? answer.address : "none";
  });
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return query.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
  EXPECT_EQ(query.get(), "127.77.8.8");
  frame->close();
}

TEST_F(MainFrameTest, AControlThatCannotBeMadeIsAbsentWithoutAnError) {
  ASSERT_EQ(testing::runRegistrationStep(
                {"-u", (testing::testProgramDirectory() / "libzelstats.so").string()}),
            0);
  auto frame = open("-A127.77.8.9");
  QTest::qWait(100);
  EXPECT_EQ(frame->sessionInfoPane(), nullptr);
  EXPECT_FALSE(frame->commandAction(command::kSessionMessages)->isEnabled());
  frame->postCommand(command::kSaveSessionMessages);
  QTest::qWait(50);
  frame->close();
  EXPECT_EQ(registry::readNumber(Hive::kLocalMachine, kContainerKey, "Session Info Visible"), 8u)
      << "the stored view state is kept";
}

}  // namespace
}  // namespace zel::viewer

#include "main_frame_test.moc"
