#include "viewer/remote_execute_bar.h"

#include <strings.h>

#include <QAbstractItemView>
#include <QAction>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolBar>
#include <array>
#include <cstring>

#include "viewer/command_ids.h"
#include "viewer/recent_list.h"
#include "viewer/tool_focus.h"

namespace zel::viewer {

namespace {

constexpr int kCommandLimit = 519;
constexpr int32_t kBrowseBufferSize = 520;
constexpr int32_t kNewestVersionWithout = 2064;
constexpr int32_t kRunProgramsRight = 0x80;
constexpr int kStatusIntervalMs = 1000;

}  // namespace

bool remoteExecuteAllowed(int32_t agentVersion, int32_t viewerRights, bool versionOnly) {
  if (agentVersion <= kNewestVersionWithout) return false;
  return versionOnly || (viewerRights & kRunProgramsRight) != 0;
}

ExecuteBox::ExecuteBox(QWidget* parent) : AddressBox(parent) {
  // Picking a command line puts it into the box; only Enter and Run run it.
  disconnect(this, &QComboBox::activated, this, nullptr);
  setCancelRestoresFirst(false);
  lineEdit()->setMaxLength(kCommandLimit);
  setMinimumWidth(fontMetrics().horizontalAdvance(QString(25, '8')) + 24);
}

bool ExecuteBox::event(QEvent* event) {
  // The keys reach the box itself when it has the focus (its edit field is
  // fed from here), so they are taken here rather than in the edit field.
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        emit addressEntered();
        return true;
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        emit tabPressed();
        return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
        if (!view()->isVisible()) {
          showPopup();
          return true;
        }
        break;
      default:
        break;
    }
  }
  return AddressBox::event(event);
}

std::string ExecuteBox::commandLine() const {
  return currentText().left(kCommandLimit).toStdString();
}

RemoteExecuteBar::RemoteExecuteBar(QToolBar* toolbar, QWidget* frame,
                                   const RemoteExecuteFunctions& functions,
                                   std::function<std::string()> currentAddress)
    : QObject(frame),
      toolbar_(toolbar),
      frame_(frame),
      functions_(functions),
      currentAddress_(std::move(currentAddress)) {
  statusTimer_.setInterval(kStatusIntervalMs);
  connect(&statusTimer_, &QTimer::timeout, this, [this] { pollStatus(); });
}

RemoteExecuteBar::~RemoteExecuteBar() {
  statusTimer_.stop();
  stopSession();
}

void RemoteExecuteBar::build() {
  if (present()) return;
  const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  label_ = new QLabel("   Run:", toolbar_);
  label_->setObjectName("executeLabel");
  label_->setFont(font);
  label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label_->setFixedWidth(label_->fontMetrics().horizontalAdvance(label_->text()) + 10);
  box_ = new ExecuteBox(toolbar_);
  box_->setObjectName("executeBox");
  box_->setFont(font);
  box_->setToolTip("Remote Execute");
  labelAction_ = toolbar_->addWidget(label_);
  boxAction_ = toolbar_->addWidget(box_);
  runAction_ =
      new QAction(frame_->style()->standardIcon(QStyle::SP_MediaPlay), "Remote Execute", this);
  runAction_->setData(command::kExecuteRun);
  connect(runAction_, &QAction::triggered, this, [this] { run(); });
  browseAction_ =
      new QAction(frame_->style()->standardIcon(QStyle::SP_DirOpenIcon), "Browse", this);
  browseAction_->setData(command::kExecuteBrowse);
  connect(browseAction_, &QAction::triggered, this, [this] { browse(); });
  toolbar_->addAction(runAction_);
  toolbar_->addAction(browseAction_);
  connect(box_, &AddressBox::addressEntered, this, [this] { run(); });
  connect(box_, &AddressBox::tabPressed, this, &RemoteExecuteBar::tabPressed);
  // Every change of the text (typing, cut, paste, undo) updates Run.
  connect(box_, &QComboBox::editTextChanged, this, [this] { updateRun(); });
  const std::vector<std::string> apps = loadRecentList(kFileTransferKey, "Apps");
  box_->setEntries(apps);
  if (!apps.empty()) box_->setEditText(QString::fromStdString(apps.front()));
  setAllowed(allowed_);
}

void RemoteExecuteBar::remove() {
  if (!present()) return;
  saveRecentList(kFileTransferKey, "Apps", box_->entries());
  for (QAction* action : {labelAction_, boxAction_, runAction_, browseAction_}) {
    toolbar_->removeAction(action);
    delete action;
  }
  labelAction_ = boxAction_ = runAction_ = browseAction_ = nullptr;
  delete box_.data();
  delete label_.data();
}

void RemoteExecuteBar::setAllowed(bool allowed) {
  allowed_ = allowed;
  if (!present()) return;
  label_->setEnabled(allowed);
  box_->setEnabled(allowed);
  if (!allowed) box_->setEditText(QString());
  browseAction_->setEnabled(allowed);
  updateRun();
}

void RemoteExecuteBar::updateRun() {
  if (!present()) return;
  runAction_->setEnabled(allowed_ && !box_->currentText().isEmpty());
}

void RemoteExecuteBar::ensureSession() {
  const std::string address = currentAddress_();
  if (session_ != nullptr && strcasecmp(sessionAddress_.c_str(), address.c_str()) == 0) return;
  if (functions_.startSession == nullptr) return;
  stopSession();
  int32_t ignored = 0;
  session_ = functions_.startSession(frame_, address.c_str(), &ignored);
  if (session_ != nullptr) sessionAddress_ = address;
}

void RemoteExecuteBar::stopSession() {
  statusTimer_.stop();
  status_ = ExecStatus{};
  if (session_ != nullptr && functions_.stopSession != nullptr) functions_.stopSession(session_);
  session_ = nullptr;
  sessionAddress_.clear();
}

void RemoteExecuteBar::run() {
  if (!present()) return;
  ensureSession();
  const std::string commandLine = box_->commandLine();
  if (commandLine.empty() || session_ == nullptr || functions_.executeApp == nullptr) return;
  status_ = ExecStatus{};
  if (functions_.executeApp(session_, commandLine.c_str(), 0, &status_) != 0) return;
  // A program that has ended already is not remembered.
  if (status_.running == 0) return;
  statusTimer_.start();
  std::vector<std::string> apps = box_->entries();
  addRecentEntry(apps, commandLine);
  box_->setEntries(apps);
  box_->setCurrentIndex(0);
  box_->setEditText(QString::fromStdString(commandLine));
}

void RemoteExecuteBar::pollStatus() {
  if (session_ == nullptr || status_.runId == 0 || functions_.getAppStatus == nullptr) return;
  if (functions_.getAppStatus(session_, &status_) == 0 && status_.running == 0) {
    statusTimer_.stop();
    status_ = ExecStatus{};
  }
}

void RemoteExecuteBar::browse() {
  if (!present()) return;
  ensureSession();
  if (session_ != nullptr && functions_.browseForExe != nullptr) {
    std::array<char, kBrowseBufferSize> buffer{};
    const std::string current = box_->commandLine();
    std::memcpy(buffer.data(), current.data(), std::min(current.size(), buffer.size() - 1));
    if (functions_.browseForExe(session_, frame_, buffer.data(), kBrowseBufferSize) == 0 &&
        buffer[0] != '\0') {
      buffer.back() = '\0';
      box_->setEditText(QString::fromUtf8(buffer.data()));
    }
  }
  updateRun();
}

void RemoteExecuteBar::focusBox() {
  build();
  box_->raise();
  focusTool(*box_);
}

}  // namespace zel::viewer
