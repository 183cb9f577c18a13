// zellink's dialogs in a process with a Qt user interface: "Credentials
// Required" for the agent and for the core service, the modal permission
// wait with its Cancel button and its warnings, on the user interface's
// thread and from a tool's worker thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/registry/registry.h"
#include "platform/system/pooled_threads.h"
#include "refagent/reference_agent.h"
#include "tests/connect_test_support.h"
#include "transport/zellink.h"

namespace {

using namespace std::chrono_literals;
using zel::refagent::AgentProfile;
using zel::refagent::PermissionScenario;
using zel::testing::AgentHost;
using zel::testing::askingAgent;
using zel::testing::ntAgent;
using zel::testing::openChannel;
using zel::testing::operatorAccountOnly;

// Waits for a top-level widget named `name` to be shown, then acts on it once.
class WhenShown {
 public:
  WhenShown(const char* name, std::function<void(QWidget*)> action)
      : name_(name), action_(std::move(action)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* visible = nullptr;
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == name_) visible = widget;
      }
      // Each dialog counts once, however long it stays (a later one may
      // have the same address).
      if (visible == nullptr || visible->property("counted").toBool()) return;
      visible->setProperty("counted", true);
      timer_.stop();
      ++shown_;
      action_(visible);
      if (repeat_) timer_.start();
    });
    timer_.start();
  }
  void repeat() { repeat_ = true; }
  int shown() const { return shown_; }

 private:
  QString name_;
  std::function<void(QWidget*)> action_;
  QTimer timer_;
  bool repeat_ = false;
  int shown_ = 0;
};

// Closes the next warning box, keeping its text.
class WarningCatcher {
 public:
  WarningCatcher() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible()) {
          text_ = box->text().toStdString();
          caption_ = box->windowTitle().toStdString();
          box->accept();
        }
      }
    });
    timer_.start();
  }
  const std::string& text() const { return text_; }
  const std::string& caption() const { return caption_; }

 private:
  QTimer timer_;
  std::string text_;
  std::string caption_;
};

template <typename T>
T* child(QWidget* parent, const char* name) {
  return parent->findChild<T*>(QString::fromLatin1(name));
}

void fill(QWidget* dialog, const char* user, const char* domain, const char* password) {
  child<QLineEdit>(dialog, "userName")->setText(QString::fromUtf8(user));
  child<QLineEdit>(dialog, "domain")->setText(QString::fromUtf8(domain));
  child<QLineEdit>(dialog, "password")->setText(QString::fromUtf8(password));
}

QPushButton* buttonWithText(QWidget* dialog, const char* text) {
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (button->text() == QString::fromLatin1(text)) return button;
  }
  return nullptr;
}

TEST(Dialogs, AWindowThatIsGoneGetsNoDialogAndTheConnectIsCancelled) {
  AgentHost host(ntAgent());
  host.services().setNegotiationScenario(operatorAccountOnly());
  // The window that asks is deleted before its connect needs the operator;
  // its address is only compared, never followed.
  auto* owner = new QWidget;
  void* gone = owner;
  delete owner;
  WhenShown dialog("credentialsDialog", [](QWidget* shown) { shown->close(); });
  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
  EXPECT_EQ(ConnectToClient(handle, gone, 0), 65527);
  EXPECT_EQ(dialog.shown(), 0);
  CloseClientHandle(handle);
}

TEST(Dialogs, CredentialsForAnNtAccount) {
  AgentHost host(ntAgent());
  host.services().setNegotiationScenario(operatorAccountOnly());
  QWidget owner;
  owner.setObjectName(QStringLiteral("toolWindow"));
  bool checked = false;
  WhenShown dialog("credentialsDialog", [&](QWidget* shown) {
    checked = true;
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Credentials Required"));
    EXPECT_EQ(shown->parentWidget(), &owner) << "owned by the caller's window";
    auto* explanation = child<QLabel>(shown, "explanation");
    ASSERT_NE(explanation, nullptr);
    EXPECT_TRUE(explanation->text().startsWith(QStringLiteral("The currently logged-in user")));
    auto* user = child<QLineEdit>(shown, "userName");
    EXPECT_EQ(user->maxLength(), 20);
    EXPECT_EQ(child<QLineEdit>(shown, "domain")->maxLength(), 15);
    EXPECT_EQ(child<QLineEdit>(shown, "password")->echoMode(), QLineEdit::Password);
    auto* password = child<QLineEdit>(shown, "password");
    EXPECT_TRUE(password->text().isEmpty()) << "the password is always typed anew";
    if (dialog.shown() == 1) {
      EXPECT_TRUE(user->text().isEmpty()) << "the fields start empty";
      EXPECT_TRUE(child<QLineEdit>(shown, "domain")->text().isEmpty());
    } else {
      // Asked again after the refused password: user and domain are kept
      // and the password field waits for the keys.
      EXPECT_EQ(user->text(), QStringLiteral("operator"));
      EXPECT_EQ(child<QLineEdit>(shown, "domain")->text(), QStringLiteral("LAB"));
      EXPECT_EQ(shown->focusWidget(), password);
    }
    if (dialog.shown() == 1) {
      fill(shown, "operator", "LAB", "secret");
      buttonWithText(shown, "OK")->click();
    } else {
      buttonWithText(shown, "Cancel")->click();
    }
  });
  dialog.repeat();
  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_SESSION_INFO);
  // The proxy tries the account; the agent still wants credentials; Cancel.
  EXPECT_EQ(ConnectToClient(handle, &owner, 0), 65527);
  EXPECT_TRUE(checked);
  EXPECT_EQ(dialog.shown(), 2);
  CloseClientHandle(handle);
}

TEST(Dialogs, CredentialsForTheCoreServiceHideTheExplanation) {
  setenv("ZEL_LINK_COMPANION_DIR", FAKE_CORE_DIRECTORY, 1);
  setenv("ZEL_FAKE_CORE_SCRIPT", "-10;0:issued", 1);
  // The core service is asked only where one is configured.
  zel::registry::writeText(zel::registry::Hive::kLocalMachine, "SOFTWARE\\Korvane\\Quillary",
                           "CoreServer", "core.lab:8443");
  AgentHost host(askingAgent());
  PermissionScenario scenario;
  scenario.answers = {2, 33};
  host.services().setPermissionScenario(scenario);
  WhenShown dialog("credentialsDialog", [&](QWidget* shown) {
    EXPECT_EQ(child<QLabel>(shown, "explanation"), nullptr);
    EXPECT_TRUE(child<QLineEdit>(shown, "password")->text().isEmpty());
    fill(shown, "operator", "LAB", "secret");
    buttonWithText(shown, "OK")->click();
  });
  WhenShown waits("permissionWaitDialog", [](QWidget*) {});
  waits.repeat();
  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_CHAT);
  EXPECT_EQ(ConnectToClient(handle, nullptr, 1), 0);
  EXPECT_EQ(dialog.shown(), 1);
  EXPECT_EQ(waits.shown(), 2) << "a permission wait before and after the core service";
  CloseClientHandle(handle);
  unsetenv("ZEL_FAKE_CORE_SCRIPT");
}

TEST(Dialogs, ThePermissionWaitEndsWithTheAnswer) {
  struct Case {
    int32_t answer;
    int32_t expected;
    const char* warning;
  };
  const Case cases[] = {
      {33, 0, ""},
      {34, -12, "Remote user has denied permission."},
      {35, -13, "The user did not grant permission before the timeout period elapsed."},
      {99, -1, "Unable to ask the user for permission."},
  };
  for (const Case& c : cases) {
    AgentHost host(askingAgent());
    PermissionScenario scenario;
    scenario.answers = {c.answer};
    scenario.delay = 2500ms;
    host.services().setPermissionScenario(scenario);
    WhenShown wait("permissionWaitDialog", [](QWidget* shown) {
      EXPECT_EQ(shown->windowTitle(), QStringLiteral("Marlvane"));
      EXPECT_TRUE(shown->isModal());
    });
    WarningCatcher warnings;
    ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_REBOOT);
    EXPECT_EQ(ConnectToClient(handle, nullptr, 0), c.expected) << c.answer;
    EXPECT_EQ(wait.shown(), 1) << c.answer;
    EXPECT_EQ(warnings.text(), c.warning) << c.answer;
    if (*c.warning != '\0') {
      EXPECT_EQ(warnings.caption(), "Marlvane");
    }
    CloseClientHandle(handle);
  }
}

TEST(Dialogs, TheWaitEndsTenSecondsAfterTheTimeOut) {
  zel::registry::writeNumber(zel::registry::Hive::kLocalMachine,
                             "SOFTWARE\\Omrex\\Korvane\\Remote Control\\TimeOut", "Get Permission",
                             1);
  AgentHost host(askingAgent());
  PermissionScenario scenario;
  scenario.delay = 600s;  // the user never answers
  host.services().setPermissionScenario(scenario);
  WarningCatcher warnings;
  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_CHAT);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ConnectToClient(handle, nullptr, 0), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 25s);
  EXPECT_EQ(warnings.text(),
            "The user did not grant permission before the timeout period elapsed.");
  EXPECT_EQ(host.services().counters().permissionCancels, 0u);
  CloseClientHandle(handle);
  zel::registry::deleteValue(zel::registry::Hive::kLocalMachine,
                             "SOFTWARE\\Omrex\\Korvane\\Remote Control\\TimeOut", "Get Permission");
}

TEST(Dialogs, CancelEscapeAndClosingTheWindow) {
  struct Case {
    const char* name;
    std::function<void(QWidget*)> act;
    int32_t expected;
    uint32_t cancels;
  };
  const Case cases[] = {
      {"Cancel", [](QWidget* w) { child<QPushButton>(w, "cancel")->click(); }, -14, 1},
      {"Escape",
       [](QWidget* w) {
         QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(w, &press);
       },
       -14, 1},
      {"closed by the window system", [](QWidget* w) { w->close(); }, -1, 0},
  };
  for (const Case& c : cases) {
    AgentHost host(askingAgent());
    PermissionScenario scenario;
    scenario.delay = 600s;
    host.services().setPermissionScenario(scenario);
    WhenShown wait("permissionWaitDialog", c.act);
    ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_FILE_TRANSFER);
    EXPECT_EQ(ConnectToClient(handle, nullptr, 0), c.expected) << c.name;
    EXPECT_EQ(host.services().counters().permissionCancels, c.cancels) << c.name;
    CloseClientHandle(handle);
  }
}

TEST(Dialogs, AToolsWorkerThreadGetsTheDialogOnTheUserInterfaceThread) {
  AgentHost host(askingAgent());
  PermissionScenario scenario;
  scenario.delay = 600s;
  host.services().setPermissionScenario(scenario);
  QThread* guiThread = QThread::currentThread();
  bool onGuiThread = false;
  WhenShown wait("permissionWaitDialog", [&](QWidget* shown) {
    onGuiThread = QThread::currentThread() == guiThread && shown->thread() == guiThread;
    child<QPushButton>(shown, "cancel")->click();
  });
  ClientHandle handle = openChannel(host.text(), ZEL_CHANNEL_CHAT);
  int32_t result = 99;
  std::thread worker([&] {
    result = ConnectToClient(handle, nullptr, 0);
    QMetaObject::invokeMethod(
        qApp, [] { QApplication::exit(0); }, Qt::QueuedConnection);
  });
  QApplication::exec();
  worker.join();
  EXPECT_EQ(result, -14);
  EXPECT_TRUE(onGuiThread);
  CloseClientHandle(handle);
}

}  // namespace

int main(int argc, char** argv) {
  zel::system::PooledThreadsSettle settle;
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
