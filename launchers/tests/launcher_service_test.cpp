// The launcher on a private session bus: in this process, where the test
// answers the operator's confirmation as the operator would, and as the
// bus activates it from its service file (zellaunch --service). Each start
// of the viewer reaches a stand-in that records its arguments.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QSignalSpy>
#include <QTest>
#include <string>
#include <vector>

#include "launchers/iexec2.h"
#include "launchers/launcher_service.h"
#include "launchers/tests/box_answer.h"
#include "launchers/tests/private_bus.h"
#include "launchers/tests/standin_viewer.h"
#include "launchers/trusted_addresses.h"
#include "platform/components/component.h"
#include "platform/process/tests/probe_report.h"
#include "platform/registry/tests/registry_dir_fixture.h"

namespace zel::launchers {
namespace {

using testing::PrivateBus;
using testing::StandinViewer;

const std::vector<std::string> kInjections = {
    "10.1.2.3 -Sevil",      "-Sevil",      "10.1.2.3 -c\"File List:x\"", "a;touch x", "$(id)",
    std::string(4096, 'a'), "10.1.2.3\n-S"};

class LauncherServiceTest : public testing::StandinViewerTest {
 protected:
  void TearDown() override {
    for (const char* name : {"launcher-server", "launcher-client", "activating-client"})
      QDBusConnection::disconnectFromBus(name);
    StandinViewerTest::TearDown();
  }

  // Waits for the answer of a call made without blocking.
  static QDBusMessage answerOf(const QDBusPendingCall& call) {
    QDBusPendingCallWatcher watcher(call);
    if (!watcher.isFinished()) {
      QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
      finished.wait(60000);
    }
    return watcher.reply();
  }
};

// Calls a method of the launcher without blocking (the service may live in
// this thread) and without introspecting it first.
class Launcher {
 public:
  explicit Launcher(const QDBusConnection& bus) : bus_(bus) {}
  QDBusPendingCall asyncCall(const QString& method, const QString& argument) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kServiceName, kObjectPath, kInterfaceName, method);
    call << argument;
    return bus_.asyncCall(call, 120000);
  }

 private:
  QDBusConnection bus_;
};

TEST_F(LauncherServiceTest, AsksTheOperatorAndRemembersATrustedAddress) {
  PrivateBus bus(scratch_, {});
  ASSERT_FALSE(bus.address().empty());
  QDBusConnection server =
      QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "launcher-server");
  QDBusConnection client =
      QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "launcher-client");
  ASSERT_TRUE(server.isConnected() && client.isConnected());
  LauncherService service;
  ASSERT_TRUE(server.registerObject(kObjectPath, &service, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(server.registerService(kServiceName));
  Launcher launcher(client);

  // The operator cancels: nothing starts.
  QDBusPendingCall declined = launcher.asyncCall("RemoteIP", "10.1.2.3");
  ASSERT_NE(testing::focusedInModal(), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QDBusMessage answer = answerOf(declined);
  EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage);
  EXPECT_EQ(answer.errorName(), kDeclinedError);

  // The operator ticks "Do not ask again" and connects.
  QDBusPendingCall confirmed = launcher.asyncCall("RemoteIP", "10.1.2.3");
  ASSERT_NE(testing::focusedInModal(), nullptr);
  QWidget* dialog = QApplication::activeModalWidget();
  for (int tabs = 0; tabs < 5 && qobject_cast<QCheckBox*>(QApplication::focusWidget()) == nullptr;
       ++tabs) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  ASSERT_NE(qobject_cast<QCheckBox*>(QApplication::focusWidget()), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  answer = answerOf(confirmed);
  ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
  EXPECT_EQ(answer.arguments().value(0).toInt(), components::kSuccess);
  EXPECT_EQ(viewer_->next().arguments,
            (std::vector<std::string>{"-c\"remote control\"", "-a10.1.2.3"}));
  EXPECT_TRUE(dialog == nullptr || QApplication::activeModalWidget() != dialog);
  EXPECT_TRUE(isTrustedAddress("10.1.2.3"));

  // Now trusted: RemoteIPX starts at once. Other addresses still ask.
  viewer_->prepare();
  answer = answerOf(launcher.asyncCall("RemoteIPX", "10.1.2.3"));
  EXPECT_EQ(answer.arguments().value(0).toInt(), components::kSuccess);
  EXPECT_EQ(viewer_->next().arguments,
            (std::vector<std::string>{"-c\"remote control\"", "-a10.1.2.3"}));
  EXPECT_FALSE(isTrustedAddress("10.1.2.4"));
}

TEST_F(LauncherServiceTest, IsActivatedByTheBusAndRefusesInjections) {
  // The address is trusted, so the activated service (with no operator at
  // this offscreen display) starts the viewer without asking.
  ASSERT_TRUE(trustAddress("127.0.0.2"));
  PrivateBus bus(scratch_, std::filesystem::path(ZEL_SERVICE_DIRECTORY));
  ASSERT_FALSE(bus.address().empty());
  QDBusConnection client =
      QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "activating-client");
  ASSERT_TRUE(client.isConnected());
  Launcher launcher(client);

  QDBusMessage answer = answerOf(launcher.asyncCall("ExecuteApp", "/bin/sh"));
  ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
  EXPECT_EQ(answer.arguments().value(0).toInt(), kNotImplemented);
  const QDBusReply<uint> servicePid = client.interface()->servicePid(kServiceName);
  ASSERT_TRUE(servicePid.isValid());

  EXPECT_EQ(answerOf(launcher.asyncCall("RemoteName", "pc7")).arguments().value(0).toInt(),
            components::kSuccess);
  for (const std::string& address : kInjections) {
    answer = answerOf(launcher.asyncCall("RemoteIP", QString::fromStdString(address)));
    EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage) << address;
    EXPECT_EQ(answer.errorName(), "org.freedesktop.DBus.Error.InvalidArgs") << address;
    EXPECT_TRUE(answer.errorMessage().contains("agent address")) << address;
  }
  answer = answerOf(launcher.asyncCall("RemoteIP", "127.0.0.2"));
  EXPECT_EQ(answer.arguments().value(0).toInt(), components::kSuccess);
  // The first start the stand-in reports is this one: the refused calls
  // started nothing.
  EXPECT_EQ(viewer_->next().arguments,
            (std::vector<std::string>{"-c\"remote control\"", "-a127.0.0.2"}));
  EXPECT_TRUE(process::testing_support::terminateAndWait(static_cast<pid_t>(servicePid.value())));
}

}  // namespace
}  // namespace zel::launchers
