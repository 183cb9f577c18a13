// The frame hosting chat and reboot with their real registered libraries,
// the real proxy and the reference agent's user: Tools > Chat and > Reboot,
// -c"Chat" and -c"Reboot", the chat pane's place and tool activation.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <future>

#include "platform/registry/registry.h"
#include "refagent/chat_agent_service.h"
#include "refagent/reboot_agent_service.h"
#include "tests/connect_test_support.h"
#include "viewer/address_box.h"
#include "viewer/chat_host.h"
#include "viewer/command_ids.h"
#include "viewer/command_line.h"
#include "viewer/container_settings.h"
#include "viewer/external_endpoint.h"
#include "viewer/external_interface.h"
#include "viewer/main_frame.h"
#include "viewer/reboot_host.h"
#include "viewer/session_info_pane.h"
#include "viewer/tests/viewer_test_support.h"

namespace zel::viewer {
namespace {

using registry::Hive;
using std::chrono::seconds;

// Runs `operate` once a modal dialog is open and has the keyboard focus, as
// the operator would wait to see it before typing.
void whenDialogFocused(const std::function<void(QWidget*)>& operate) {
  QTimer::singleShot(20, [operate] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr || !dialog->isAncestorOf(QApplication::focusWidget())) {
      whenDialogFocused(operate);
      return;
    }
    operate(dialog);
  });
}

class ChatRebootFrameTest : public testing::ViewerRegistryTest {
 protected:
  void SetUp() override {
    ViewerRegistryTest::SetUp();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const char* library : {"libchatter.so", "libzelrestart.so"}) {
      ASSERT_EQ(
          testing::runRegistrationStep({(testing::testProgramDirectory() / library).string()}), 0);
    }
    refagent::AgentProfile profile;
    profile.machineName = "LAB-PC";
    profile.securityType = 0;
    host = std::make_unique<zel::testing::AgentHost>(profile);
    refagent::ChatAgentOptions chatOptions;
    chatOptions.name = "LAB-PC";
    chat = std::make_unique<refagent::ChatAgentService>(host->agent().view(), chatOptions);
    reboot = std::make_unique<refagent::RebootAgentService>(host->agent().view(),
                                                            refagent::RebootReply::kAccepted);
  }
  void TearDown() override {
    reboot.reset();
    chat.reset();
    host.reset();
    ViewerRegistryTest::TearDown();
  }
  std::unique_ptr<MainFrame> open(const std::string& commandLine) {
    const ParsedCommandLine parsed = parseCommandLine(tokenizeCommandLine(commandLine));
    EXPECT_TRUE(parsed.run) << commandLine;
    auto frame = std::make_unique<MainFrame>(parsed.options);
    frame->showAsSaved();
    frame->activateWindow();
    return frame;
  }
  static QDockWidget* chatPane(MainFrame& frame) { return frame.chatHost()->pane(); }

  std::unique_ptr<zel::testing::AgentHost> host;
  std::unique_ptr<refagent::ChatAgentService> chat;
  std::unique_ptr<refagent::RebootAgentService> reboot;
};

TEST_F(ChatRebootFrameTest, ChatFromTheCommandLineRunsInItsPaneAndTheMenuStopsIt) {
  auto frame = open("-A" + host->text() + " -c\"Chat\"");
  ASSERT_TRUE(QTest::qWaitFor([&] { return chatPane(*frame) != nullptr; }, 60000));
  QDockWidget* pane = chatPane(*frame);
  EXPECT_EQ(pane->objectName(), "Chat");
  EXPECT_EQ(pane->windowTitle(), "Chat");
  EXPECT_EQ(frame->dockWidgetArea(pane), Qt::LeftDockWidgetArea) << "docked left at first";
  EXPECT_TRUE(frame->commandAction(command::kChat)->isChecked());
  auto* start = pane->findChild<QPushButton*>("start");
  ASSERT_TRUE(QTest::qWaitFor([&] { return start->text() == "&Stop"; }, 60000));

  // Tool activation from another process focuses the shown pane.
  frame->addressBox()->setFocus();
  auto activation = std::async(std::launch::async,
                               [&] { return activateViewerTool(frame->endpoint()->path(), 1); });
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return activation.wait_for(seconds(0)) == std::future_status::ready; }, 30000));
  EXPECT_TRUE(activation.get());
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return pane->isAncestorOf(QApplication::focusWidget()); }, 5000));

  frame->postCommand(command::kChat);  // hide and stop
  ASSERT_TRUE(QTest::qWaitFor([&] { return chat->counters().ends == 1; }, 30000));
  EXPECT_TRUE(pane->isHidden());
  EXPECT_FALSE(frame->commandAction(command::kChat)->isChecked());
  frame->postCommand(command::kChat);  // show and start again
  ASSERT_TRUE(QTest::qWaitFor([&] { return chat->counters().starts == 2; }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return start->text() == "&Stop"; }, 60000));
  auto* input = pane->findChild<QPlainTextEdit*>("input");
  input->setFocus();
  QTest::keyClicks(QApplication::focusWidget(), "hello agent");
  QTest::mouseClick(pane->findChild<QPushButton*>("send"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !chat->counters().lines.empty(); }, 30000));
  EXPECT_TRUE(chat->counters().lines.front().ends_with("(Remote): hello agent\r\n\r\n"));

  // The operator closes the pane's own window: the chat stops.
  pane->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return chat->counters().ends == 2; }, 30000));
  EXPECT_FALSE(frame->commandAction(command::kChat)->isChecked());
  frame->close();
  EXPECT_EQ(
      registry::readNumber(Hive::kLocalMachine, std::string(kContainerKey) + "\\Chat", "DockID"),
      59420u);
}

TEST_F(ChatRebootFrameTest, RebootFromTheMenuAsksAndTheRequestReachesTheAgent) {
  auto frame = open("-A" + host->text());
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->connected(); }, 60000));
  whenDialogFocused([](QWidget*) {
    QTest::keyClicks(QApplication::focusWidget(), "45");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  frame->commandAction(command::kReboot)->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return reboot->requests().size() == 1; }, 30000));
  EXPECT_EQ(reboot->requests().front().timeoutSeconds, 45u);
  EXPECT_TRUE(frame->rebootHost()->exists());
  // A second request replaces the control; Escape cancels it.
  whenDialogFocused([](QWidget*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
  frame->commandAction(command::kReboot)->trigger();
  EXPECT_EQ(reboot->requests().size(), 1u);
  frame->close();
  EXPECT_FALSE(frame->rebootHost()->exists());
}

TEST_F(ChatRebootFrameTest, RebootFromTheCommandLineAsksOnceConnected) {
  // The dialog comes once the master session has connected; the operator
  // takes the time-out it offers.
  bool answered = false;
  whenDialogFocused([&answered](QWidget*) {
    answered = true;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  auto frame = open("-A" + host->text() + " -c\"Reboot\"");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !reboot->requests().empty(); }, 60000));
  EXPECT_TRUE(answered);
  EXPECT_EQ(reboot->requests().front().timeoutSeconds, 10u) << "the dialog's first offer";
  frame->close();
}

TEST_F(ChatRebootFrameTest, ActivatingEachToolGivesItsWindowTheFocus) {
  auto frame = open("-A" + host->text());
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->connected(); }, 60000));
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  ASSERT_NE(frame->sessionInfoPane(), nullptr);
  // The operator picks an item from the frame's menu with its keys.
  auto fromMenu = [&](Qt::Key menu, Qt::Key item) {
    QTest::keyClick(frame->focusWidget(), menu, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    QTest::keyClick(QApplication::activePopupWidget(), item);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
  };
  auto toolbarButton = [&](int commandId) {
    QWidget* button =
        frame->findChild<QToolBar*>()->widgetForAction(frame->commandAction(commandId));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  };
  // Another process activates a tool of the viewer.
  auto activation = [&](uint32_t tool) {
    auto answered = std::async(std::launch::async, [&frame, tool] {
      return activateViewerTool(frame->endpoint()->path(), tool);
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return answered.wait_for(seconds(0)) == std::future_status::ready; }, 30000));
    EXPECT_TRUE(answered.get());
  };
  struct Case {
    const char* name;
    std::function<void()> activate;
    std::function<QWidget*()> tool;
  };
  const Case cases[] = {
      {"the Chat button of the toolbar", [&] { toolbarButton(command::kChat); },
       [&]() -> QWidget* { return chatPane(*frame); }},
      {"tool activation 1 with the chat shown", [&] { activation(1); },
       [&]() -> QWidget* { return chatPane(*frame); }},
      {"View > Session Messages, hidden and shown again",
       [&] {
         fromMenu(Qt::Key_V, Qt::Key_S);
         ASSERT_TRUE(QTest::qWaitFor([&] { return frame->sessionInfoPane()->isHidden(); }));
         fromMenu(Qt::Key_V, Qt::Key_S);
       },
       [&]() -> QWidget* { return frame->sessionInfoPane(); }},
  };
  // The widget of the frame that has the keyboard focus, or gets it when
  // the frame is the active window again (a closed menu leaves activation
  // to the window system).
  auto focusedIn = [&](QWidget* widget) {
    QWidget* focused = frame->focusWidget();
    return widget != nullptr && focused != nullptr &&
           (widget == focused || widget->isAncestorOf(focused));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame->addressBox()->setFocus();
    ASSERT_TRUE(focusedIn(frame->addressBox()));
    c.activate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return focusedIn(c.tool()); }, 10000))
        << "the focus is in "
        << (frame->focusWidget() != nullptr ? frame->focusWidget()->metaObject()->className()
                                            : "nothing");
  }
  frame->close();
}

}  // namespace
}  // namespace zel::viewer
