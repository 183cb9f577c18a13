// The control's session life cycle, list and properties against a scripted
// transport (see scripted_link.h).
#include "sessioninfo/sessinfo_control.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "platform/system/tick_count.h"
#include "sessioninfo/tests/event_recorder.h"
#include "sessioninfo/tests/scripted_link.h"

namespace zel::sessinfo {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedAgent;
using testing::ScriptedLink;

using testing::Recorder;

class SessinfoControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedLink::instance().reset();
    control_ = std::make_unique<SessinfoControl>(ScriptedLink::calls());
    cookie_ = control_->Advise(&events_);
  }
  void TearDown() override {
    control_.reset();
    ScriptedLink::instance().reset();
    ::unsetenv("ZEL_TICK_OFFSET");
  }

  bool waitForStart() {
    return QTest::qWaitFor([&] { return !events_.started.empty(); }, 30000);
  }
  std::vector<std::string> texts() const { return control_->messageList()->texts(); }
  std::string address() {
    char text[256];
    control_->GetClientAddress(text, sizeof text);
    return text;
  }

  Recorder events_;
  std::unique_ptr<SessinfoControl> control_;
  uint32_t cookie_ = 0;
};

TEST_F(SessinfoControlTest, AFirstAddressThatFailsIsFollowedByTheSecond) {
  ScriptedAgent silent;
  silent.connectResult = ZEL_ERR_NO_AGENT;
  silent.connectLog = {{system::tickCount(), 0x10, "The agent did not answer."}};
  ScriptedLink::instance().addAgent("10.1.2.3", silent);
  ScriptedAgent answering;
  answering.connectLog = {{system::tickCount(), 0x40, "Connected to the client machine."}};
  ScriptedLink::instance().addAgent("10.1.2.4", answering);

  control_->SetClientAddress(0, "10.1.2.3;10.1.2.4");
  control_->StartSession();
  ASSERT_TRUE(waitForStart());
  EXPECT_TRUE(QTest::qWaitFor([&] { return texts().size() >= 4; }, 10000));
  EXPECT_EQ(texts(),
            (std::vector<std::string>{
                "Attempting to contact agent on 10.1.2.3", "The agent did not answer.",
                "Attempting to contact agent on 10.1.2.4", "Connected to the client machine."}));
  // The host reads the same lines one by one.
  char line[64];
  ASSERT_EQ(control_->GetSessionMessage(1, line, sizeof line), components::kSuccess);
  EXPECT_STREQ(line, "The agent did not answer.");
  char cut[8];
  ASSERT_EQ(control_->GetSessionMessage(3, cut, sizeof cut), components::kSuccess);
  EXPECT_STREQ(cut, "Connect") << "cut to the caller's buffer";
  EXPECT_EQ(control_->GetSessionMessage(4, line, sizeof line), components::kInvalidArgument);
  EXPECT_EQ(control_->GetSessionMessage(-1, line, sizeof line), components::kInvalidArgument);
  EXPECT_EQ(control_->GetSessionMessage(0, nullptr, 8), components::kInvalidArgument);
  QTest::qWait(100);
  EXPECT_EQ(events_.started, std::vector<int32_t>{0}) << "fired once";
  EXPECT_EQ(address(), "10.1.2.4");
  EXPECT_EQ(ScriptedLink::instance().openHandles(), 1) << "the failed attempt's handle is closed";
  char name[8];
  EXPECT_EQ(control_->GetClientDescriptiveName(name, sizeof name), components::kSuccess);
  EXPECT_STREQ(name, "SCRIPTE") << "cut to the caller's buffer";
  int32_t rights = 0;
  control_->GetViewerRights(&rights);
  EXPECT_EQ(rights, 0xF1);
  EXPECT_EQ(control_->ClientVersion(), 0x0800);
  EXPECT_EQ(control_->OSType(), 2);
  // The connect's dialogs (credentials, permission wait) belong to the
  // control's window, not to no window at all.
  EXPECT_EQ(ScriptedLink::instance().lastConnectOwner(), static_cast<void*>(control_->widget()));
}

TEST_F(SessinfoControlTest, APortAfterADottedAddressIsSaidToBeIgnored) {
  ScriptedLink::instance().addAgent("10.1.2.3:2000", ScriptedAgent{});
  ScriptedLink::instance().addAgent("pc:2000", ScriptedAgent{});
  control_->SetClientAddress(0, "10.1.2.3:2000;pc:2000");
  control_->StartSession();
  ASSERT_TRUE(waitForStart());
  ASSERT_TRUE(QTest::qWaitFor([&] { return texts().size() >= 2; }, 10000));
  EXPECT_EQ(texts()[0], "Attempting to contact agent on 10.1.2.3:2000");
  EXPECT_EQ(texts()[1],
            "The port of 10.1.2.3:2000 is ignored for a dotted IPv4 address; use a host name to "
            "choose a port.");

  // A host name keeps its port: nothing is said.
  control_->SetClientAddress(0, "pc:2000");
  control_->StartSession();
  ASSERT_TRUE(QTest::qWaitFor([&] { return events_.started.size() == 2; }, 30000));
  for (const std::string& line : texts())
    EXPECT_EQ(line.find("is ignored"), std::string::npos) << line;
}

TEST_F(SessinfoControlTest, StopDuringConnectEndsTheThreadWithoutAStartEvent) {
  ScriptedAgent hanging;
  hanging.connectWaitsForCancel = true;
  ScriptedLink::instance().addAgent("10.1.2.3", hanging);
  control_->SetClientAddress(0, "10.1.2.3");
  control_->StartSession();
  ASSERT_TRUE(ScriptedLink::instance().waitForConnecting("10.1.2.3"));
  control_->StopSession();
  // The run ended within the wait: its handle is closed and nothing is kept.
  EXPECT_EQ(ScriptedLink::instance().openHandles(), 0);
  QTest::qWait(200);
  EXPECT_TRUE(events_.started.empty());
  EXPECT_EQ(events_.ended, 0);
  EXPECT_EQ(address(), "10.1.2.3") << "without a session the stored list";
}

TEST_F(SessinfoControlTest, DeletedWhileItsRunIsHeldInTheTransportItReturnsAndTheRunEndsAlone) {
  // A connect that no cancel ends: the run cannot end while it is held.
  ScriptedAgent holding;
  holding.connectIgnoresCancel = true;
  ScriptedLink& link = ScriptedLink::instance();
  link.addAgent("10.1.2.5", holding);
  control_->SetClientAddress(0, "10.1.2.5");
  control_->StartSession();
  ASSERT_TRUE(link.waitForConnecting("10.1.2.5"));

  // Lets the connect go should the deletion not return on its own, so that a
  // control that waits without bound fails here rather than hanging.
  std::promise<void> deleted;
  std::thread rescue([&link, returned = deleted.get_future()] {
    if (returned.wait_for(120s) != std::future_status::ready) link.releaseConnects();
  });
  control_.reset();
  const bool heldWhenReturned = link.connecting("10.1.2.5");
  deleted.set_value();
  rescue.join();
  EXPECT_TRUE(heldWhenReturned) << "the deletion returned while the run was still held";

  // The run goes on alone: once the transport lets go it closes its handle
  // and ends, without reaching the control that is gone.
  EXPECT_EQ(link.openHandles(), 1);
  link.releaseConnects();
  EXPECT_TRUE(link.waitForAllClosed());
  QCoreApplication::processEvents();
  EXPECT_TRUE(events_.started.empty());
  EXPECT_EQ(events_.ended, 0);
}

TEST_F(SessinfoControlTest, NoAddressConnectsAndTheFailureIsReported) {
  ScriptedAgent refusing;
  refusing.connectResult = ZEL_ERR_PERMISSION_DENIED;
  ScriptedLink::instance().addAgent("10.1.2.3", refusing);
  control_->SetClientAddress(0, "10.1.2.3;10.9.9.9");
  control_->StartSession();
  ASSERT_TRUE(waitForStart());
  EXPECT_EQ(events_.started, std::vector<int32_t>{ZEL_ERR_NO_AGENT}) << "the last item's code";
  ASSERT_FALSE(texts().empty());
  EXPECT_EQ(texts().back(), "error -17");
  EXPECT_EQ(control_->BytesSent(), 0);
  char time[32];
  control_->ConnectionTime(time, sizeof time);
  EXPECT_EQ(std::string(time).find_first_not_of("0:"), std::string::npos) << time;

  // The control stays usable.
  ScriptedLink::instance().addAgent("10.9.9.9", ScriptedAgent{});
  control_->StartSession();
  ASSERT_TRUE(QTest::qWaitFor([&] { return events_.started.size() == 2; }, 30000));
  EXPECT_EQ(events_.started.back(), 0);
}

TEST_F(SessinfoControlTest, AFailureWithoutATextNamesTheAddressList) {
  ScriptedAgent odd;
  odd.openCode = 12345;
  ScriptedLink::instance().addAgent("bad host", odd);
  control_->SetClientAddress(0, "bad host");
  control_->StartSession();
  ASSERT_TRUE(waitForStart());
  EXPECT_EQ(events_.started, std::vector<int32_t>{12345});
  EXPECT_EQ(texts(), std::vector<std::string>{"No connection could be made to bad host, probably "
                                              "because the address is invalid."});
}

TEST_F(SessinfoControlTest, AnEmptyAddressListIsAFailureNotASession) {
  control_->SetClientAddress(0, ";;");
  control_->StartSession();
  ASSERT_TRUE(waitForStart());
  EXPECT_EQ(events_.started, std::vector<int32_t>{ZEL_ERR_BAD_ADDRESS});
}

TEST_F(SessinfoControlTest, CountersAreFetchedAtMostOncePerSecond) {
  ScriptedLink::instance().addAgent("10.1.2.3", ScriptedAgent{});
  control_->SetClientAddress(0, "10.1.2.3");
  control_->StartSession();
  ASSERT_TRUE(waitForStart());
  const uint32_t before = system::tickCount();
  const int32_t first = control_->BytesSent();
  const int32_t second = control_->BytesSent();
  EXPECT_EQ(control_->PacketsReceived(), 9);
  const uint32_t seconds = (system::tickCount() - before) / 1000;
  EXPECT_LE(ScriptedLink::instance().sessionInfoCalls(), static_cast<int>(seconds) + 1);
  if (seconds == 0) {
    EXPECT_EQ(first, second) << "the last values between fetches";
  }

  // A second later the proxy is asked again.
  const int callsBefore = ScriptedLink::instance().sessionInfoCalls();
  ::setenv("ZEL_TICK_OFFSET", "1000", 1);
  EXPECT_EQ(control_->BytesSent(), 100 * (callsBefore + 1));
  EXPECT_EQ(ScriptedLink::instance().sessionInfoCalls(), callsBefore + 1);
  EXPECT_EQ(control_->ProxyVersion(), 1);
  char time[32];
  control_->ConnectionTime(time, sizeof time);
  EXPECT_NE(std::string(time).find("1"), std::string::npos) << time;
  EXPECT_NE(std::string(time).find("02"), std::string::npos) << time;
  EXPECT_NE(std::string(time).find("03"), std::string::npos) << time;
}

TEST_F(SessinfoControlTest, SessionEndedFollowsOnlyASessionThatStarted) {
  ScriptedLink::instance().addAgent("10.1.2.3", ScriptedAgent{});
  control_->SetClientAddress(0, "10.1.2.3");
  control_->StartSession();
  ASSERT_TRUE(waitForStart());
  ScriptedLink::instance().loseConnection("10.1.2.3");
  ASSERT_TRUE(QTest::qWaitFor([&] { return events_.ended == 1; }, 30000));
  EXPECT_EQ(ScriptedLink::instance().openHandles(), 0);

  // A start that fails ends nothing.
  control_->SetClientAddress(0, "10.7.7.7");
  control_->StartSession();
  ASSERT_TRUE(QTest::qWaitFor([&] { return events_.started.size() == 2; }, 30000));
  control_->StopSession();
  QTest::qWait(100);
  EXPECT_EQ(events_.ended, 1);

  // Stopping a running session ends it; a restart while it runs ends it too.
  control_->SetClientAddress(0, "10.1.2.3");
  control_->StartSession();
  ASSERT_TRUE(QTest::qWaitFor([&] { return events_.started.size() == 3; }, 30000));
  control_->StartSession();
  ASSERT_TRUE(QTest::qWaitFor([&] { return events_.started.size() == 4; }, 30000));
  EXPECT_EQ(events_.ended, 2);
  control_->StopSession();
  ASSERT_TRUE(QTest::qWaitFor([&] { return events_.ended == 3; }, 30000));
  EXPECT_EQ(events_.started, (std::vector<int32_t>{0, ZEL_ERR_NO_AGENT, 0, 0}));
}

TEST_F(SessinfoControlTest, SavingReplacesTheFileAndAnEmptyListGivesAnEmptyFile) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("zel-sessinfo-save-" + std::to_string(::getpid()) + ".rclog");
  std::ofstream(file) << "previous content\n";
  EXPECT_EQ(control_->SaveSessionMessages(file.c_str()), components::kSuccess);
  EXPECT_EQ(std::filesystem::file_size(file), 0u);

  control_->messageList()->addMessage({system::tickCount(), 0x40, "one"});
  control_->messageList()->addMessage({system::tickCount(), 0x10, "two"});
  EXPECT_EQ(control_->SaveSessionMessages(file.c_str()), components::kSuccess);
  std::ifstream in(file, std::ios::binary);
  const QString saved = QString::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
  // Each line: the time of day as the list shows it, the kind, the text.
  const QString time = control_->messageList()->lineText(0).section(' ', 0, 0);
  const QString secondTime = control_->messageList()->lineText(1).section(' ', 0, 0);
  EXPECT_EQ(saved, time + " [Information] one\r\n" + secondTime + " [Error] two\r\n");
  EXPECT_TRUE(time.at(0).isDigit()) << time.toStdString();
  std::filesystem::remove(file);
  EXPECT_EQ(control_->SaveSessionMessages("/nonexistent-folder/x.rclog"), components::kFail);
}

TEST_F(SessinfoControlTest, SavingWithoutANameOffersOneMadeOfTheAddressAndTime) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("zel-sessinfo-ask-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  control_->SetClientAddress(0, "10.1.2.3");
  control_->messageList()->addMessage({system::tickCount(), 0x30, "careful"});
  QString offered;
  const QString chosen = QString::fromStdString((folder / "chosen.txt").string());
  // The dialog is modal: look at it and answer it from the event loop, as
  // the operator would, by typing a name into its focused field.
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(
        QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000));
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    offered = dialog->selectedFiles().value(0);
    // The operator's choice, then the dialog's OK.
    dialog->selectFile(chosen);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  EXPECT_EQ(control_->SaveSessionMessages(""), components::kSuccess);
  EXPECT_TRUE(QFileInfo(offered).fileName().startsWith("10.1.2.3_")) << offered.toStdString();
  EXPECT_TRUE(offered.endsWith(".txt")) << offered.toStdString();
  std::ifstream in(folder / "chosen.txt", std::ios::binary);
  const std::string saved(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(saved.find(" [Warning] careful\r\n"), std::string::npos) << saved;
  std::filesystem::remove_all(folder);
}

TEST_F(SessinfoControlTest, LinesShowTheTimeIconAndPopUpWhenFlagged) {
  MessageList* list = control_->messageList();
  list->addMessage({system::tickCount(), 0x30, "careful"});
  const QString line = list->lineText(0);
  EXPECT_TRUE(line.endsWith(" careful")) << line.toStdString();
  EXPECT_TRUE(line.at(0).isDigit()) << line.toStdString();
  EXPECT_FALSE(list->topLevelItem(0)->icon(0).isNull());
  list->addMessage({system::tickCount(), 0x20, "no icon"});
  EXPECT_TRUE(list->topLevelItem(1)->icon(0).isNull());

  list->addMessage({system::tickCount(), 0x10010, "flagged"});
  QMessageBox* box = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (w->objectName() == "sessionMessagePopUp" && w->isVisible()) {
            box = qobject_cast<QMessageBox*>(w);
          }
        }
        return box != nullptr;
      },
      5000));
  EXPECT_EQ(box->windowTitle(), "Remote Control");
  EXPECT_EQ(box->text(), "flagged");
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  box->close();

  control_->SetClientAddress(0, "x");
  EXPECT_EQ(list->topLevelItemCount(), 0) << "a new address clears the list";
}

TEST_F(SessinfoControlTest, TheDiagnosticKeysToggleTheSwitchOfTheSession) {
  ScriptedLink::instance().addAgent("10.1.2.3", ScriptedAgent{});
  control_->SetClientAddress(0, "10.1.2.3");
  control_->StartSession();
  ASSERT_TRUE(waitForStart());
  MessageList* list = control_->messageList();
  auto typeCombination = [&] {
    QTest::keyPress(list, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyPress(list, Qt::Key_M, Qt::ShiftModifier | Qt::AltModifier);
    QTest::keyClick(list, Qt::Key_D, Qt::ShiftModifier | Qt::AltModifier);
    QTest::keyRelease(list, Qt::Key_M, Qt::ShiftModifier | Qt::AltModifier);
    QTest::keyRelease(list, Qt::Key_Shift, Qt::NoModifier);
  };
  typeCombination();
  typeCombination();
  // D without M held does nothing.
  QTest::keyClick(list, Qt::Key_D, Qt::ShiftModifier | Qt::AltModifier);
  const std::vector<std::pair<uint8_t, uint8_t>> expected{{3, 0xFF}, {3, 0}};
  EXPECT_EQ(ScriptedLink::instance().diagnostics(), expected);
}

TEST_F(SessinfoControlTest, WithoutASessionPropertiesAreZeroAndNullBuffersRefused) {
  control_->SetClientAddress(0, "10.1.2.3;10.1.2.4");
  EXPECT_EQ(control_->BytesSent(), 0);
  EXPECT_EQ(control_->OSType(), 0);
  EXPECT_EQ(control_->ClientVersion(), 0);
  int32_t rights = -1;
  EXPECT_EQ(control_->GetViewerRights(&rights), components::kSuccess);
  EXPECT_EQ(rights, 0);
  EXPECT_EQ(address(), "10.1.2.3;10.1.2.4");
  EXPECT_EQ(control_->GetClientDescriptiveName(nullptr, 10), components::kInvalidArgument);
  char name[16] = "x";
  EXPECT_EQ(control_->GetClientDescriptiveName(name, sizeof name), components::kSuccess);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(control_->StopSession(), components::kSuccess) << "nothing to stop";
  control_->Unadvise(cookie_);
}

}  // namespace
}  // namespace zel::sessinfo
