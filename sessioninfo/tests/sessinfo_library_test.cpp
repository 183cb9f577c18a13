// libzelstats.so as a host uses it: registered by its registration step,
// created by ProgID, talking to the real transport and proxy.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/components/class_registry.h"
#include "platform/components/component_factory.h"
#include "platform/components/tests/registration_step.h"
#include "platform/registry/tests/registry_dir_fixture.h"
#include "refagent/reference_agent.h"
#include "sessioninfo/isessinfo.h"
#include "sessioninfo/tests/event_recorder.h"
#include "tests/connect_test_support.h"
#include "transport/zellink.h"

namespace zel::sessinfo {
namespace {

using components::testing::runRegistrationStep;
using components::testing::testProgramDirectory;
using testing::Recorder;

class SessinfoLibraryTest : public registry::testing::RegistryDirTest {
 protected:
  static void SetUpTestSuite() {
    // The proxy started for these tests gives up on a silent agent soon.
    setenv("ZEL_RELAY_REPLY_TIMEOUT_MS", "1500", 1);
  }
  void SetUp() override {
    RegistryDirTest::SetUp();
    ASSERT_EQ(runRegistrationStep({(testProgramDirectory() / "libzelstats.so").string()}), 0);
  }

  // A created control with its widget shown and a sink connected.
  struct Hosted {
    components::ComponentPtr<Isessinfo> control = components::create<Isessinfo>(kProgId);
    Recorder events;
    uint32_t cookie = 0;
    Hosted() {
      if (!control) return;
      control->widget()->resize(500, 200);
      control->widget()->show();
      cookie = control->Advise(&events);
    }
    ~Hosted() {
      if (control) control->Unadvise(cookie);
    }
  };

  static refagent::AgentProfile agentNamed(const std::string& name) {
    refagent::AgentProfile profile;
    profile.version = 0x0801;
    profile.machineName = name;
    profile.securityType = 0;
    return profile;
  }

  // The texts of the list, as the control saves them.
  std::vector<std::string> texts(Isessinfo& control) {
    const std::filesystem::path file = scratch_ / "messages.txt";
    if (control.SaveSessionMessages(file.c_str()) != components::kSuccess) return {};
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Each saved line carries the time and kind before the text.
      const size_t kindEnd = line.find("] ");
      lines.push_back(kindEnd == std::string::npos ? line : line.substr(kindEnd + 2));
    }
    return lines;
  }
  static bool contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
};

TEST_F(SessinfoLibraryTest, TheRegistrationNamesTheClassAndItsLibrary) {
  EXPECT_TRUE(components::classKeyOpens(kClassId));
  EXPECT_EQ(components::classIdFromProgId("Zelstats.SessInfo.1"), kClassId);
  EXPECT_EQ(components::classIdFromProgId(kVersionIndependentProgId), kClassId);
  EXPECT_EQ(components::serverLibraryOf(kClassId)->filename(), "libzelstats.so");
  ASSERT_EQ(runRegistrationStep({"-u", (testProgramDirectory() / "libzelstats.so").string()}), 0);
  EXPECT_FALSE(components::classKeyOpens(kClassId));
  EXPECT_FALSE(components::create<Isessinfo>(kProgId)) << "absent without an error";
}

TEST_F(SessinfoLibraryTest, AnAddressWithoutAgentReportsTheTransportsFailure) {
  auto control = components::create<Isessinfo>("Zelstats.SessInfo.1");
  ASSERT_TRUE(control);
  QWidget* widget = control->widget();
  ASSERT_NE(widget, nullptr);
  widget->resize(400, 200);
  widget->show();
  Recorder events;
  const uint32_t cookie = control->Advise(&events);
  // Nothing listens on this loopback address: the session falls back to UDP,
  // where the agent query gets no answer either: no agent was found.
  control->SetClientAddress(0, "127.77.5.9");
  control->StartSession();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !events.started.empty(); }, 60000));
  EXPECT_EQ(events.started, std::vector<int32_t>{ZEL_ERR_NO_AGENT});
  char address[64];
  control->GetClientAddress(address, sizeof address);
  EXPECT_STREQ(address, "127.77.5.9");
  control->Unadvise(cookie);
  control.reset();
}

TEST_F(SessinfoLibraryTest, ConnectsToTheAgentAndReportsTheSession) {
  zel::testing::AgentHost host(agentNamed("DEMO-PC"));
  Hosted hosted;
  ASSERT_TRUE(hosted.control);
  Isessinfo& control = *hosted.control.get();
  control.SetClientAddress(0, host.text().c_str());
  control.StartSession();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !hosted.events.started.empty(); }, 60000));
  EXPECT_EQ(hosted.events.started, std::vector<int32_t>{0});
  char name[64];
  control.GetClientDescriptiveName(name, sizeof name);
  EXPECT_STRCASEEQ(name, "DEMO-PC");
  EXPECT_EQ(control.ClientVersion(), 0x0801);
  EXPECT_EQ(control.ProxyVersion(), 1);
  int32_t rights = 0;
  control.GetViewerRights(&rights);
  EXPECT_EQ(rights, 0xF1);
  char address[64];
  control.GetClientAddress(address, sizeof address);
  EXPECT_EQ(std::string(address).rfind(host.formatted(), 0), 0u) << address;
  const auto lines = texts(control);
  EXPECT_TRUE(contains(lines, "Attempting to contact agent on " + host.text()));
  EXPECT_TRUE(contains(lines, "Connected to the client machine."));

  control.StopSession();
  ASSERT_TRUE(QTest::qWaitFor([&] { return hosted.events.ended == 1; }, 30000));
  EXPECT_TRUE(host.agent().waitFor([](const auto& c) { return c.endSessions == 1; },
                                   std::chrono::seconds(30)));
  EXPECT_EQ(control.ClientVersion(), 0) << "no session any more";
}

TEST_F(SessinfoLibraryTest, TheAgentsRecordsOnChannel4ReachTheListAndTheNames) {
  zel::testing::AgentHost host(agentNamed("DEMO-PC"));
  Hosted hosted;
  ASSERT_TRUE(hosted.control);
  hosted.control->SetClientAddress(0, host.text().c_str());
  hosted.control->StartSession();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !hosted.events.started.empty(); }, 60000));
  ASSERT_EQ(hosted.events.started, std::vector<int32_t>{0});
  ASSERT_TRUE(host.agent().view().waitFor([](const auto& c) { return c.connected; },
                                          std::chrono::seconds(30)));
  ASSERT_TRUE(host.agent().view().sendLog({{3, 0x30, "Disk space is low on the agent."}}));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return contains(texts(*hosted.control.get()), "Disk space is low on the agent."); },
      30000));
  ASSERT_TRUE(host.agent().view().sendNames("RENAMED-PC", "bob"));
  char name[64] = {};
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        hosted.control->GetClientDescriptiveName(name, sizeof name);
        return std::string(name) != "demo-pc" && std::string(name) != "DEMO-PC";
      },
      30000));
  EXPECT_STRCASEEQ(name, "RENAMED-PC");
}

TEST_F(SessinfoLibraryTest, AFirstAddressThatDoesNotAnswerIsFollowedByTheSecond) {
  zel::testing::AgentHost silent(agentNamed("SILENT"));
  refagent::ReplyPlan noAnswer;
  noAnswer.mode = refagent::ReplyMode::Silent;
  silent.agent().setReplyPlanForAll(noAnswer);
  zel::testing::AgentHost answering(agentNamed("ANSWERING"));
  Hosted hosted;
  ASSERT_TRUE(hosted.control);
  const std::string list = silent.text() + ";" + answering.text();
  hosted.control->SetClientAddress(0, list.c_str());
  hosted.control->StartSession();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !hosted.events.started.empty(); }, 90000));
  QTest::qWait(200);
  EXPECT_EQ(hosted.events.started, std::vector<int32_t>{0}) << "fired once";
  const auto lines = texts(*hosted.control.get());
  const auto first =
      std::find(lines.begin(), lines.end(), "Attempting to contact agent on " + silent.text());
  const auto second =
      std::find(lines.begin(), lines.end(), "Attempting to contact agent on " + answering.text());
  ASSERT_NE(first, lines.end());
  ASSERT_NE(second, lines.end());
  EXPECT_GT(std::distance(first, second), 1) << "the transport's messages about the first";
  char name[64];
  hosted.control->GetClientDescriptiveName(name, sizeof name);
  EXPECT_STRCASEEQ(name, "ANSWERING");
}

TEST_F(SessinfoLibraryTest, StopDuringAConnectEndsItWithoutAStartEvent) {
  zel::testing::AgentHost silent(agentNamed("SILENT"));
  refagent::ReplyPlan noAnswer;
  noAnswer.mode = refagent::ReplyMode::Silent;
  silent.agent().setReplyPlanForAll(noAnswer);
  Hosted hosted;
  ASSERT_TRUE(hosted.control);
  hosted.control->SetClientAddress(0, silent.text().c_str());
  hosted.control->StartSession();
  // The attempt line shows that the connect is under way.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !texts(*hosted.control.get()).empty(); }, 30000));
  hosted.control->StopSession();
  QTest::qWait(2500);
  EXPECT_TRUE(hosted.events.started.empty());

  // The control can start again on an agent that answers.
  zel::testing::AgentHost answering(agentNamed("ANSWERING"));
  hosted.control->SetClientAddress(0, answering.text().c_str());
  hosted.control->StartSession();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !hosted.events.started.empty(); }, 60000));
  EXPECT_EQ(hosted.events.started, std::vector<int32_t>{0});
}

TEST_F(SessinfoLibraryTest, DeletedWhileItsConnectAsksForCredentialsItReturnsAndTheRunEndsAlone) {
  // The agent wants an account the proxy cannot give: the connect asks the
  // operator, with a dialog owned by the control's window.
  zel::testing::AgentHost asking(zel::testing::ntAgent());
  asking.services().setNegotiationScenario(zel::testing::operatorAccountOnly());
  auto hosted = std::make_unique<Hosted>();
  ASSERT_TRUE(hosted->control);
  QWidget* window = hosted->control->widget();
  hosted->control->SetClientAddress(0, asking.text().c_str());

  // While the dialog asks, the control goes, as when its host closes. The
  // run waits for the dialog on this very thread, so the control cannot
  // wait for the run's end and must give up on it.
  int dialogs = 0;
  bool deleted = false;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (!widget->isVisible() || widget->objectName() != "credentialsDialog") continue;
      if (widget->property("seen").toBool()) continue;
      widget->setProperty("seen", true);
      ++dialogs;
      if (hosted) {
        EXPECT_EQ(widget->parentWidget(), window) << "owned by the control's window";
        hosted.reset();
        deleted = true;
        // The deletion took the dialog and perhaps other windows of the
        // list with it: look again on the next tick.
        return;
      } else {
        QMetaObject::invokeMethod(widget, "reject", Qt::QueuedConnection);
      }
    }
  });
  watch.start();
  hosted->control->StartSession();
  ASSERT_TRUE(QTest::qWaitFor([&] { return deleted; }, 60000)) << "the deletion returned";
  // The dialog went with its window and no other is shown for the run.
  ASSERT_TRUE(QTest::qWaitFor(
      [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
          if (widget->isVisible() && widget->objectName() == "credentialsDialog") return false;
        }
        return true;
      },
      10000));

  // The run given up on ends alone: its channel of the session is free again
  // (the proxy refuses a channel another live handle of the process holds).
  ClientHandle freed = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        freed = GetClientHandleEx(asking.text().c_str(), ZEL_CHANNEL_SESSION_INFO, 0, nullptr);
        return freed != nullptr;
      },
      30000))
      << "the run closed its handle";
  CloseClientHandle(freed);

  // The transport serves the next control as before.
  zel::testing::AgentHost answering(agentNamed("ANSWERING"));
  Hosted next;
  ASSERT_TRUE(next.control);
  next.control->SetClientAddress(0, answering.text().c_str());
  next.control->StartSession();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !next.events.started.empty(); }, 60000));
  EXPECT_EQ(next.events.started, std::vector<int32_t>{0});
  next.control->StopSession();
  EXPECT_EQ(dialogs, 1);
}

}  // namespace
}  // namespace zel::sessinfo
