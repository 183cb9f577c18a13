// libzelrestart.so as the viewer uses it: registered, created by ProgID,
// asking the reference agent through the real transport and proxy to
// reboot, with each of its answers seen in the session's messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>

#include "platform/components/class_registry.h"
#include "platform/components/component_factory.h"
#include "platform/components/tests/registration_step.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_dir_fixture.h"
#include "reboot/izelreboot.h"
#include "refagent/reboot_agent_service.h"
#include "tests/connect_test_support.h"
#include "tests/keyboard_text.h"
#include "tests/tool_events_recorder.h"

namespace zel::reboot {
namespace {

using components::testing::runRegistrationStep;
using components::testing::testProgramDirectory;
using Recorder = zel::testing::ToolEventsRecorder<ZelrestartEvents>;
using refagent::RebootReply;
using std::chrono::seconds;

constexpr const char* kRebootKey = "SOFTWARE\\Omrex\\Korvane\\Remote Control\\Reboot";

class RebootLiveTest : public registry::testing::RegistryDirTest {
 protected:
  static void SetUpTestSuite() { setenv("ZEL_RELAY_REPLY_TIMEOUT_MS", "3000", 1); }
  void SetUp() override {
    RegistryDirTest::SetUp();
    // The user's time format: "h:mm:ss AP", written back as 24-hour time.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_EQ(runRegistrationStep({(testProgramDirectory() / "libzelrestart.so").string()}), 0);
    refagent::AgentProfile profile;
    profile.securityType = 0;
    profile.codePage = 1252;
    host = std::make_unique<zel::testing::AgentHost>(profile);
    agent = std::make_unique<refagent::RebootAgentService>(host->agent().view(),
                                                           RebootReply::kAccepted);
    control = components::create<Izelreboot>(kProgId);
    ASSERT_TRUE(control);
    cookie = control->Advise(&events);
    // The session's messages, as the session-information control reads them.
    observer = zel::testing::openChannel(host->text(), ZEL_CHANNEL_SESSION_INFO);
    ASSERT_NE(observer, nullptr);
    ASSERT_EQ(ConnectToClient(observer, nullptr, 1), 0);
  }
  void TearDown() override {
    if (control) control->Unadvise(cookie);
    control.reset();
    if (observer != nullptr) CloseClientHandle(observer);
    agent.reset();
    host.reset();
    RegistryDirTest::TearDown();
  }

  void startSession() {
    ASSERT_EQ(control->SetClientAddress(host->text().c_str()), 0);
    ASSERT_EQ(control->StartSession(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.started.empty(); }, 60000));
    ASSERT_EQ(events.started, std::vector<int32_t>{0});
  }
  // Waits until the session's messages hold `text`; its flags.
  std::optional<uint32_t> waitForMessage(const std::string& text) {
    std::optional<uint32_t> flags;
    (void)QTest::qWaitFor(
        [&] {
          for (const auto& line : zel::testing::drainLog(observer)) {
            seen.push_back(line);
            if (line.text == text) flags = line.flags;
          }
          return flags.has_value();
        },
        30000);
    return flags;
  }

  std::unique_ptr<zel::testing::AgentHost> host;
  std::unique_ptr<refagent::RebootAgentService> agent;
  components::ComponentPtr<Izelreboot> control;
  Recorder events;
  uint32_t cookie = 0;
  ClientHandle observer = nullptr;
  std::vector<zel::testing::LogLine> seen;
};

TEST_F(RebootLiveTest, TheRegistrationNamesTheClassAndItsLibrary) {
  EXPECT_EQ(components::classIdFromProgId("Zelrestart.zelreboot.1"), kClassId);
  EXPECT_EQ(components::classIdFromProgId("Zelrestart.zelreboot"), kClassId);
  EXPECT_EQ(components::serverLibraryOf(kClassId)->filename(), "libzelrestart.so");
}

TEST_F(RebootLiveTest, EachAnswerOfTheAgentIsLoggedWithItsFlags) {
  struct Case {
    RebootReply reply;
    std::string text;
    uint32_t flags;
    bool sessionEnds;
  };
  const Case cases[] = {
      {RebootReply::kAccepted,
       "The reboot command was sent.  The client will be rebooted in 0:00:20.", 0x40, false},
      {RebootReply::kCancelled, "The user cancelled the reboot request.", 0x10030, false},
      {RebootReply::kRebooting, "The remote machine is rebooting.", 0x40, true},
  };
  startSession();
  for (const Case& c : cases) {
    agent->setReply(c.reply);
    const size_t before = agent->requests().size();
    // Without the dialog: the time-out of 20 s a new control has, and the
    // saved prompt.
    EXPECT_EQ(control->RebootNow(0), 0);
    ASSERT_TRUE(agent->waitFor([&](const auto& r) { return r.size() == before + 1; }, seconds(30)));
    EXPECT_EQ(agent->requests().back().timeoutSeconds, 20u);
    EXPECT_EQ(waitForMessage(c.text), c.flags) << c.text;
    if (c.sessionEnds) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return events.ended == 1; }, 30000));
    } else {
      QTest::qWait(50);
      EXPECT_EQ(events.ended, 0) << c.text;
    }
  }
}

TEST_F(RebootLiveTest, AnAgentThatDoesNotAnswerLeavesTheSessionUntilItIsStopped) {
  agent->setReply(RebootReply::kSilent);
  startSession();
  EXPECT_EQ(control->RebootNow(0), 0);
  ASSERT_TRUE(agent->waitFor([](const auto& r) { return r.size() == 1; }, seconds(30)));
  QTest::qWait(500);
  EXPECT_EQ(events.ended, 0);
  EXPECT_EQ(control->StopSession(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return events.ended == 1; }, 30000));
}

TEST_F(RebootLiveTest, TheDialogsValuesGoToTheAgentAndAreRemembered) {
  startSession();
  QTimer::singleShot(0, [] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    EXPECT_EQ(dialog->windowTitle(), "Reboot the Remote Computer");
    QTest::keyClicks(QApplication::focusWidget(), "1:30");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    zel::testing::typeText(QApplication::focusWidget(),
                           QString::fromUtf8("Bitte speichern \xC3\xBC"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    dialog->findChild<QLineEdit*>("timeout")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  EXPECT_EQ(control->RebootNow(1), 0);
  ASSERT_TRUE(agent->waitFor([](const auto& r) { return r.size() == 1; }, seconds(30)));
  const auto request = agent->requests().front();
  EXPECT_EQ(request.timeoutSeconds, 90u);
  EXPECT_EQ(request.prompt, "Bitte speichern \xC3\xBC");
  EXPECT_EQ(request.message.at(request.message.size() - 2), 0xFC) << "code page 1252";
  EXPECT_EQ(waitForMessage("The reboot command was sent.  The client will be rebooted in 0:01:30."),
            0x40u);
  EXPECT_EQ(registry::readText(registry::Hive::kLocalMachine, kRebootKey, "TimeoutString"),
            "0:01:30");
  EXPECT_EQ(registry::readText(registry::Hive::kLocalMachine, kRebootKey, "Prompt"),
            "Bitte speichern \xC3\xBC");
  EXPECT_EQ(registry::readNumber(registry::Hive::kLocalMachine, kRebootKey, "Save Settings"), 1u);

  // Without the dialog the same seconds go again: kept, not read back from
  // the text.
  EXPECT_EQ(control->RebootNow(0), 0);
  ASSERT_TRUE(agent->waitFor([](const auto& r) { return r.size() == 2; }, seconds(30)));
  EXPECT_EQ(agent->requests().back().timeoutSeconds, 90u);
}

TEST_F(RebootLiveTest, CancellingTheDialogEndsTheSessionAndSendsNothing) {
  startSession();
  QTimer::singleShot(0, [] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  });
  EXPECT_EQ(control->RebootNow(1), kCancelled);
  EXPECT_TRUE(QTest::qWaitFor([&] { return events.ended == 1; }, 30000));
  EXPECT_TRUE(agent->requests().empty());
}

TEST_F(RebootLiveTest, AddressesAndAnswersOutOfTheOrdinary) {
  EXPECT_EQ(control->StartSession(), kNoAddress);
  EXPECT_EQ(control->SetClientAddress(std::string(256, 'a').c_str()), components::kInvalidArgument);
  EXPECT_EQ(control->StartSession(), kNoAddress);
  EXPECT_EQ(control->RebootNow(0), 0) << "no channel: dropped silently";
  startSession();
  // Hostile answers are dropped and logged; the session goes on.
  auto& view = host->agent().view();
  ASSERT_TRUE(view.send(std::vector<uint8_t>{0xBD, 0, 0, 2, 2, 0xBD, 5, 0, 2, 0}));
  EXPECT_TRUE(waitForMessage("Reboot: 10 bytes of a malformed answer from the agent were dropped.")
                  .has_value());
  EXPECT_EQ(events.ended, 0);
  // An unknown result ends the session.
  ASSERT_TRUE(view.send(std::vector<uint8_t>{0xBD, 5, 0, 2, 9}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return events.ended == 1; }, 30000));
}

TEST_F(RebootLiveTest, ASessionWithoutAnAgentReportsTheConnectFailure) {
  ASSERT_EQ(control->SetClientAddress("127.77.5.9"), 0);
  ASSERT_EQ(control->StartSession(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !events.started.empty(); }, 90000));
  EXPECT_NE(events.started.front(), 0);
  QTest::qWait(100);
  EXPECT_EQ(events.ended, 0) << "no end without a start";
}

}  // namespace
}  // namespace zel::reboot
