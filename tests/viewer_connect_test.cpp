// The viewer's connect path as an operator meets it: the frame with the
// session-information and remote view controls from their registered
// libraries, the real proxy, the reference agent and the transport's own
// dialogs. Addresses are typed into the focused address box; every failure
// shows one plain reason in the view area, with a Retry that works.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "refagent/scene/desktop_scene.h"
#include "refagent/scene/scene_service.h"
#include "tests/connect_test_support.h"
#include "viewer/address_box.h"
#include "viewer/command_ids.h"
#include "viewer/command_line.h"
#include "viewer/connection_notice.h"
#include "viewer/connection_state.h"
#include "viewer/main_frame.h"
#include "viewer/remote_view_host.h"
#include "viewer/session_info_pane.h"
#include "viewer/tests/viewer_test_support.h"

namespace zel {
namespace {

using namespace std::chrono_literals;
using viewer::ConnectionPhase;
using viewer::MainFrame;

class ViewerConnectTest : public viewer::testing::ViewerRegistryTest {
 protected:
  static void SetUpTestSuite() { zel::testing::installNtlmUsers(); }
  static void TearDownTestSuite() { zel::testing::removeNtlmUsers(); }

  void SetUp() override {
    ViewerRegistryTest::SetUp();
    ASSERT_EQ(viewer::testing::runRegistrationStep(
                  {(viewer::testing::testProgramDirectory() / "libzelscreen.so").string()}),
              0);
    // The operator reads and closes the message boxes of the transport and
    // of the session messages flagged for one.
    closer_.setInterval(50);
    QObject::connect(&closer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        boxes_.push_back(box->text().toStdString());
        box->accept();
      } else if (modal != nullptr && modal->objectName() == "credentialsDialog" &&
                 modal->isVisible() && answerCredentials_) {
        auto field = [modal](const char* name) {
          return modal->findChild<QLineEdit*>(QString::fromLatin1(name));
        };
        auto answer = answerCredentials_;
        answerCredentials_ = nullptr;  // once per showing
        shownCredentials_.push_back(
            {field("userName")->text().toStdString(), field("domain")->text().toStdString()});
        answer(*modal, *field("userName"), *field("domain"), *field("password"));
      }
    });
    closer_.start();
  }
  void TearDown() override {
    closer_.stop();
    ViewerRegistryTest::TearDown();
  }

  std::unique_ptr<MainFrame> open(const std::string& commandLine) {
    const viewer::ParsedCommandLine parsed =
        viewer::parseCommandLine(viewer::tokenizeCommandLine(commandLine));
    auto frame = std::make_unique<MainFrame>(parsed.options);
    frame->resize(900, 700);
    frame->show();
    return frame;
  }

  // Types the address into the widget that has the focus once the address
  // box was clicked, and presses Enter, as an operator does.
  static void typeAddress(MainFrame& frame, const std::string& text) {
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    frame.addressBox()->setFocus(Qt::MouseFocusReason);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_EQ(focused, frame.addressBox());
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focused, QString::fromStdString(text));
    QTest::keyClick(focused, Qt::Key_Return);
  }

  static bool waitForPhase(MainFrame& frame, ConnectionPhase phase) {
    return QTest::qWaitFor([&] { return frame.connection().phase == phase; }, 90000);
  }

  // Every indicator tells the same state.
  static void expectIndicatorsAgree(MainFrame& frame, const std::string& context) {
    const viewer::ConnectionView view = viewer::describeConnection(frame.connection());
    EXPECT_EQ(frame.statusIconState(), view.iconConnected ? "connected" : "not connected")
        << context;
    EXPECT_EQ(frame.connected(), view.iconConnected) << context;
    EXPECT_EQ(frame.sessionInfoPane()->windowTitle().toStdString(), "Diagnostics - " + view.summary)
        << context;
    viewer::ConnectionNotice* notice = frame.remoteViewHost()->notice();
    EXPECT_EQ(notice->isVisible(), !view.headline.empty()) << context;
    if (!view.iconConnected) {
      EXPECT_EQ(frame.windowTitle(), "Remote Control") << context;
    }
  }

  // Answers the next credentials dialog (OK or Cancel, the fields as given).
  using CredentialsAnswer = std::function<void(QWidget&, QLineEdit&, QLineEdit&, QLineEdit&)>;
  static CredentialsAnswer credentials(const char* user, const char* domain, const char* password) {
    return [=](QWidget& dialog, QLineEdit& userField, QLineEdit& domainField,
               QLineEdit& passwordField) {
      userField.setText(user);
      domainField.setText(domain);
      passwordField.setText(password);
      qobject_cast<QDialog*>(&dialog)->accept();
    };
  }
  static CredentialsAnswer cancelCredentials() {
    return [](QWidget& dialog, QLineEdit&, QLineEdit&, QLineEdit&) {
      qobject_cast<QDialog*>(&dialog)->reject();
    };
  }

  QTimer closer_;
  std::vector<std::string> boxes_;
  CredentialsAnswer answerCredentials_;
  // The user and domain each credentials dialog showed when it opened.
  std::vector<std::pair<std::string, std::string>> shownCredentials_;
};

refagent::AgentProfile namedAgent(const std::string& name) {
  refagent::AgentProfile profile;
  profile.machineName = name;
  profile.securityType = 0;
  return profile;
}

TEST_F(ViewerConnectTest, ATypedAddressDrivesRemoteControlAndAnotherMovesIt) {
  zel::testing::AgentHost first(namedAgent("PC-ONE"));
  zel::testing::AgentHost second(namedAgent("PC-TWO"));
  refagent::scene::SceneOptions options;
  options.width = 320;
  options.height = 240;
  options.durationMs = 300;
  refagent::scene::SceneService firstScene(refagent::scene::buildDesktopScene(options), 1.0);
  firstScene.attach(first.agent().view());
  refagent::scene::SceneService secondScene(refagent::scene::buildDesktopScene(options), 1.0);
  secondScene.attach(second.agent().view());

  auto frame = open("");
  typeAddress(*frame, first.text());
  ASSERT_TRUE(waitForPhase(*frame, ConnectionPhase::kConnected));
  expectIndicatorsAgree(*frame, "connected");

  // Tools > Remote Control takes the typed address.
  QAction* remoteControl = frame->commandAction(viewer::command::kRemoteControl);
  remoteControl->trigger();
  ASSERT_TRUE(waitForPhase(*frame, ConnectionPhase::kViewing));
  EXPECT_TRUE(remoteControl->isChecked());
  ASSERT_TRUE(firstScene.waitFinished(30s)) << "the first agent served the view";
  expectIndicatorsAgree(*frame, "viewing");

  // Another address while viewing: every tool moves there.
  typeAddress(*frame, second.text());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return frame->connection().phase == ConnectionPhase::kViewing &&
               frame->connection().agentName == "pc-two";
      },
      90000));
  EXPECT_EQ(frame->currentAddress(), second.text());
  EXPECT_EQ(frame->addressBox()->text(), second.text());
  EXPECT_EQ(frame->addressBox()->entries().front(), second.text());
  EXPECT_TRUE(secondScene.waitFinished(30s)) << "the view moved to the second agent";
  EXPECT_TRUE(first.agent().waitFor([](const auto& c) { return !c.sessionActive; }, 30s))
      << "nothing stays on the first machine";
  expectIndicatorsAgree(*frame, "viewing the second");
  frame->close();
}

TEST_F(ViewerConnectTest, EachFailureShowsItsReasonAndRetryTriesAgain) {
  struct Case {
    const char* name;
    std::function<void(refagent::AgentProfile&)> profile;
    std::function<void(refagent::AgentOptions&)> options;
    std::function<void(zel::testing::AgentHost&)> prepare;
    bool remoteControl;   // -c"Remote Control"
    bool whileConnected;  // the master session runs, the view failed
    const char* reason;   // in the notice's detail
    // Mends the agent before Retry; null when Retry cannot succeed.
    std::function<void(zel::testing::AgentHost&)> mend;
  };
  auto denied = [](zel::testing::AgentHost& host, int32_t answer) {
    refagent::PermissionScenario scenario;
    scenario.answers = {answer};
    host.services().setPermissionScenario(scenario);
  };
  const Case cases[] = {
      {"the port is refused", nullptr, [](refagent::AgentOptions& o) { o.tcp = false; }, nullptr,
       false, false, "refused the connection on the agent's port", nullptr},
      {"the answer is no agent's", nullptr, nullptr,
       [](zel::testing::AgentHost& host) {
         refagent::ReplyPlan broken;
         broken.mode = refagent::ReplyMode::Malformed;
         host.agent().setReplyPlan(refagent::RequestKind::Query, broken);
       },
       false, false, "did not answer as a remote-control agent", nullptr},
      {"busy with another console", [](refagent::AgentProfile& p) { p.busy = true; }, nullptr,
       nullptr, false, false, "already being used from another console",
       [](zel::testing::AgentHost& host) {
         refagent::AgentProfile profile = namedAgent("LAB-PC");
         host.agent().setProfile(profile);
       }},
      {"the user denies", [](refagent::AgentProfile& p) { p.userSecurity = 1; }, nullptr,
       [&](zel::testing::AgentHost& host) { denied(host, 34); }, true, true, "denied permission",
       [&](zel::testing::AgentHost& host) { denied(host, 33); }},
      {"no right for remote control", [](refagent::AgentProfile& p) { p.rights = 0x10; }, nullptr,
       nullptr, true, true, "you have no rights", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    refagent::AgentProfile profile = namedAgent("LAB-PC");
    if (c.profile) c.profile(profile);
    zel::testing::AgentHost host(profile, c.options);
    if (c.prepare) c.prepare(host);
    auto frame = open("-A" + host.text() + (c.remoteControl ? " -c\"Remote Control\"" : ""));
    ASSERT_TRUE(waitForPhase(*frame, ConnectionPhase::kFailed));
    const viewer::ConnectionState failed = frame->connection();
    EXPECT_EQ(failed.whileConnected, c.whileConnected);
    viewer::ConnectionNotice* notice = frame->remoteViewHost()->notice();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_NE(notice->detail().indexOf(c.reason), -1) << notice->detail().toStdString();
    EXPECT_EQ(notice->detail().indexOf("Unable to"), -1) << notice->detail().toStdString();
    ASSERT_TRUE(notice->retryButton()->isVisible());
    expectIndicatorsAgree(*frame, c.name);

    if (c.mend) {
      c.mend(host);
      QTest::mouseClick(notice->retryButton(), Qt::LeftButton);
      const ConnectionPhase goal =
          c.whileConnected ? ConnectionPhase::kViewing : ConnectionPhase::kConnected;
      EXPECT_TRUE(waitForPhase(*frame, goal));
      expectIndicatorsAgree(*frame, std::string(c.name) + ", retried");
    }
    frame->close();
  }
}

// The agent takes only LAB\operator; the proxy's own account (alice) is
// refused, so the operator is asked. A wrong password asks again with the
// user and domain kept; Cancel then shows the plain reason; Retry with the
// right password connects, and nothing says "not connected" after it.
TEST_F(ViewerConnectTest, AWrongPasswordIsNamedAndTheRightOneConnects) {
  zel::testing::AgentHost host(zel::testing::ntAgent());
  host.services().setNegotiationScenario(zel::testing::operatorAccountOnly());

  answerCredentials_ = credentials("operator", "LAB", "wrong");
  auto frame = open("-A" + host.text());
  // The refused password brings the dialog back: Cancel this time.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownCredentials_.size() == 1; }, 90000));
  answerCredentials_ = cancelCredentials();
  ASSERT_TRUE(waitForPhase(*frame, ConnectionPhase::kFailed));
  ASSERT_EQ(shownCredentials_.size(), 2u);
  EXPECT_EQ(shownCredentials_[0], (std::pair<std::string, std::string>{"", ""}));
  EXPECT_EQ(shownCredentials_[1], (std::pair<std::string, std::string>{"operator", "LAB"}))
      << "asked again with the user and domain kept";
  viewer::ConnectionNotice* notice = frame->remoteViewHost()->notice();
  EXPECT_NE(notice->detail().indexOf("did not accept the user name and password"), -1)
      << notice->detail().toStdString();
  expectIndicatorsAgree(*frame, "wrong password");

  answerCredentials_ = credentials("operator", "LAB", "Secret-2");
  QTest::mouseClick(notice->retryButton(), Qt::LeftButton);
  ASSERT_TRUE(waitForPhase(*frame, ConnectionPhase::kConnected));
  EXPECT_EQ(host.agent().ntlm().seen().user, "LAB\\operator");
  expectIndicatorsAgree(*frame, "logged in");
  EXPECT_EQ(frame->statusIconState(), "connected");
  frame->close();
}

}  // namespace
}  // namespace zel
