// The frame's session side: the session-information pane, the connection
// sequence, address changes, the batch list, the external interface, and the
// close and destroy steps.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QSaveFile>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <array>
#include <ctime>

#include "platform/modules/module_directory.h"
#include "platform/texts/message_format.h"
#include "viewer/address_box.h"
#include "viewer/batch_list.h"
#include "viewer/chat_host.h"
#include "viewer/command_ids.h"
#include "viewer/dock_pane.h"
#include "viewer/frame_geometry.h"
#include "viewer/full_screen_bar.h"
#include "viewer/main_frame.h"
#include "viewer/pane_placement.h"
#include "viewer/reboot_host.h"
#include "viewer/recent_list.h"
#include "viewer/remote_execute_bar.h"
#include "viewer/remote_view_host.h"
#include "viewer/save_log_name.h"
#include "viewer/session_info_pane.h"
#include "viewer/session_recording.h"
#include "viewer/settings_warning.h"
#include "viewer/status_icons.h"
#include "viewer/tool_focus.h"
#include "viewer/viewer_texts.h"

namespace zel::viewer {

namespace {

constexpr int32_t kAddressLimit = 256;       // 255 characters and the terminator
constexpr int32_t kBatchAddressLimit = 128;  // 127 characters
constexpr int kScreenshotDelayMs = 800;
// Time the remote view has to draw the agent's desktop before the picture.
constexpr int kViewScreenshotDelayMs = 3000;

const int kProgramAnchor = 0;

QString qText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void MainFrame::showSessionInfoPane() {
  QAction* item = actions_.at(command::kSessionMessages);
  if (sessionInfoUnavailable_) return;
  if (sessionInfoPane_ != nullptr) {
    // Later uses only show or hide the pane; the session keeps running.
    const bool shown = !sessionInfoPane_->isVisible();
    sessionInfoPane_->setVisible(shown);
    item->setChecked(shown);
    // Shown by the operator: the session's messages take the keyboard.
    if (shown && sessionInfoPane_->widget() != nullptr) focusTool(*sessionInfoPane_->widget());
    return;
  }
  auto* pane = new SessionInfoPane(
      qText(viewerText(text_number::kDiagnosticsTitle)),
      [this](int message, int32_t state) { postMessage(message, 0, state); }, this);
  if (!pane->valid()) {
    // A control that cannot be made is simply absent.
    delete pane;
    sessionInfoUnavailable_ = true;
    item->setEnabled(false);
    item->setChecked(false);
    return;
  }
  sessionInfoPane_ = pane;
  sessionInfoPlacement_ = placeDockPane(*this, *pane, kSessionInfoPaneName, dock_site::kBottom);
  // Closing the pane's own window hides it like the menu item does.
  connect(pane, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    if (!destroyed_ && sessionInfoPane_ != nullptr && !sessionInfoPane_->isFloating()) {
      actions_.at(command::kSessionMessages)->setChecked(visible || isMinimized());
    }
  });
  pane->control()->SetClientAddress(0, currentAddress_.c_str());
  // Without an address the window waits, ready, for the operator's; with
  // only a saved one it connects to the address used last and says so.
  if (!currentAddress_.empty()) startMasterSession(options_.addresses.empty());
  pane->setVisible(viewState_.sessionInfoVisible);
  item->setChecked(viewState_.sessionInfoVisible);
  setConnection(connection_);
}

void MainFrame::onMessage(int message, uintptr_t wParam, intptr_t lParam) {
  if (destroyed_) return;
  switch (message) {
    case frame_message::kKeyboardHooked:
      setKeyboardHooked(wParam != 0);
      break;
    case frame_message::kViewSessionEnded:
      actions_.at(command::kRemoteControl)->setChecked(false);
      // Remote control that ended without the operator is connected again.
      if (connection_.phase == ConnectionPhase::kViewing && viewWanted_) connectionLost();
      if (connection_.phase == ConnectionPhase::kViewing) {
        setConnectionPhase(ConnectionPhase::kConnected);
      }
      // The view named the agent in the title; without it the title is the
      // viewer's own again.
      setWindowTitle(qText(viewerText(text_number::kCaption)));
      setFullScreen(false);
      recording_->sessionEnded();
      break;
    case frame_message::kSuperMaximize:
      setFullScreen(wParam != 0);
      break;
    case frame_message::kRecordingStopped:
      recording_->stoppedByControl(remoteViewHost_->takeRecordingReason());
      break;
    case frame_message::kViewSessionStarted:
      actions_.at(command::kRemoteControl)->setChecked(lParam == 0);
      if (lParam == 0) {
        reconnecting_ = false;
        setConnectionPhase(ConnectionPhase::kViewing);
        recording_->sessionStarted(currentAddress_);
      } else if (!reconnectFailed(static_cast<int32_t>(lParam))) {
        ConnectionState failed = connection_;
        failed.whileConnected = masterConnected(connection_);
        failed.phase = ConnectionPhase::kFailed;
        failed.code = static_cast<int32_t>(lParam);
        failed.messages = sessionMessages();
        setConnection(failed);
      }
      saveScreenshotWhenAsked(kViewScreenshotDelayMs);
      break;
    case frame_message::kTakeTypedAddress:
      takeTypedAddress();
      break;
    case frame_message::kInfoSessionStarted:
      onInfoSessionStarted(static_cast<int32_t>(lParam));
      break;
    case frame_message::kInfoSessionEnded:
      onInfoSessionEnded();
      break;
    case frame_message::kChangeAddress:
      changeAddress();
      break;
    default:
      break;
  }
}

void MainFrame::onInfoSessionStarted(int32_t state) {
  sessinfo::Isessinfo* info = sessionInfoPane_ != nullptr ? sessionInfoPane_->control() : nullptr;
  masterAlive_ = state == 0;
  if (state != 0 && reconnectFailed(state)) return;
  const bool reconnected = state == 0 && reconnecting_;
  if (reconnected) reconnecting_ = false;
  if (state == 0) messagesAtConnect_ = sessionMessages().size();
  if (reconnected && viewWanted_ && !remoteViewHost_->active()) {
    ConnectionState connected = connection_;
    connected.phase = ConnectionPhase::kConnected;
    setConnection(std::move(connected));
    startRemoteView();
  }
  if (state == 0) {
    ConnectionState connected = connection_;
    connected.phase = remoteViewHost_->sessionRunning() ? ConnectionPhase::kViewing
                      : remoteViewHost_->active()       ? ConnectionPhase::kStartingView
                                                        : ConnectionPhase::kConnected;
    connected.code = 0;
    connected.whileConnected = false;
    connected.lastUsedAddress = false;
    if (info != nullptr) {
      std::array<char, kAddressLimit> address{};
      info->GetClientAddress(address.data(), kAddressLimit);
      std::array<char, kAddressLimit> name{};
      info->GetClientDescriptiveName(name.data(), kAddressLimit);
      // The reported address is the formatted one, without a port: an
      // address given with a port keeps it, so that the tools started next
      // reach the same agent.
      const std::string reported = address.data();
      if (!currentAddress_.starts_with(reported + ":")) currentAddress_ = reported;
      addressBox_->setText(currentAddress_);
      connected.address = currentAddress_;
      connected.agentName = name.data();
      setWindowTitle(qText(
          texts::formatMessage(viewerText(text_number::kConnectedTitle),
                               {std::string_view(name.data()), std::string_view(address.data())})));
      if (executeBar_ != nullptr) {
        int32_t rights = 0;
        info->GetViewerRights(&rights);
        executeBar_->setAllowed(remoteExecuteAllowed(info->ClientVersion(), rights, false));
      }
    }
    setConnection(connected);
  }
  // With remote control asked for, the picture waits for the remote view.
  if (state != 0 || (options_.toolFlags & tool_flag::kRemoteControl) == 0) {
    saveScreenshotWhenAsked(kScreenshotDelayMs);
  }
  const ConnectionSequence::Step step = sequence_.onSessionStarted(state);
  for (const PostedCommand& posted : step.commands)
    postCommand(posted.id, posted.parameter);
  if (step.fallbackAddress) {
    makeAddressCurrent(*step.fallbackAddress);
    if (info != nullptr) {
      info->SetClientAddress(0, currentAddress_.c_str());
      startMasterSession(false);
    } else {
      postCommand(command::kSessionMessages);
    }
  } else if (state != 0) {
    ConnectionState failed = connection_;
    failed.phase = ConnectionPhase::kFailed;
    failed.code = state;
    failed.whileConnected = false;
    failed.messages = sessionMessages();
    setConnection(failed);
  }
}

void MainFrame::onInfoSessionEnded() {
  // A session stopped for another address has already left this state; one
  // that ended by itself is connected again.
  masterAlive_ = false;
  if (masterConnected(connection_)) connectionLost();
  setWindowTitle(qText(viewerText(text_number::kCaption)));
}

std::vector<std::string> MainFrame::sessionMessages() const {
  std::vector<std::string> lines;
  sessinfo::Isessinfo* info = sessionInfoPane_ != nullptr ? sessionInfoPane_->control() : nullptr;
  if (info == nullptr) return lines;
  constexpr int32_t kLineLimit = 1000;
  std::array<char, kAddressLimit> text{};
  for (int32_t index = 0; index < kLineLimit; ++index) {
    if (info->GetSessionMessage(index, text.data(), kAddressLimit) != components::kSuccess) break;
    lines.emplace_back(text.data());
  }
  return lines;
}

void MainFrame::setConnectionPhase(ConnectionPhase phase) {
  ConnectionState state = connection_;
  state.phase = phase;
  setConnection(state);
}

void MainFrame::setConnection(ConnectionState state) {
  connection_ = std::move(state);
  const ConnectionView view = describeConnection(connection_);
  updateStatusIcon();
  statusIcon_->setToolTip(qText(view.summary));
  remoteViewHost_->showNotice(view);
  if (sessionInfoPane_ != nullptr) {
    sessionInfoPane_->setWindowTitle(qText(viewerText(text_number::kDiagnosticsTitle)) + " - " +
                                     qText(view.summary));
  }
  if (!masterConnected(connection_)) setWindowTitle(qText(viewerText(text_number::kCaption)));
  emit connectionChanged();
}

void MainFrame::startMasterSession(bool lastUsedAddress) {
  sessinfo::Isessinfo* info = sessionInfoPane_ != nullptr ? sessionInfoPane_->control() : nullptr;
  ConnectionState connecting;
  connecting.phase = ConnectionPhase::kConnecting;
  connecting.address = currentAddress_;
  connecting.lastUsedAddress = lastUsedAddress;
  setConnection(connecting);
  if (info != nullptr) info->StartSession();
}

void MainFrame::retryConnection() {
  if (connection_.phase == ConnectionPhase::kFailed && connection_.whileConnected) {
    startRemoteView();
    return;
  }
  if (currentAddress_.empty()) return;
  if (sessionInfoPane_ == nullptr) {
    postCommand(command::kSessionMessages);
    return;
  }
  if (sessionInfoPane_->control() == nullptr) return;
  sessionInfoPane_->control()->SetClientAddress(0, currentAddress_.c_str());
  startMasterSession(false);
}

void MainFrame::makeAddressCurrent(const std::string& address) {
  currentAddress_ = address;
  addressBox_->addAddress(address);
}

void MainFrame::takeTypedAddress() {
  const std::string typed = addressBox_->text();
  if (typed.empty()) return;
  const bool same = QString::fromStdString(typed).compare(QString::fromStdString(currentAddress_),
                                                          Qt::CaseInsensitive) == 0;
  if (same && masterConnected(connection_)) return;
  makeAddressCurrent(typed);
  postMessage(frame_message::kChangeAddress);
}

void MainFrame::changeAddress() {
  const std::string typed = addressBox_->text();
  if (!typed.empty()) {
    // Another address ends the wait for the old one.
    reconnectTimer_->stop();
    reconnecting_ = false;
    currentAddress_ = typed;
    if (executeBar_ != nullptr) executeBar_->stopSession();
    // A view that runs or is still starting moves too: it never stays on the
    // old machine under the new address.
    const bool viewWasActive = remoteViewHost_->active();
    if (viewWasActive) remoteViewHost_->stop();
    rebootHost_->destroy();
    chatHost_->changeAddress(currentAddress_);
    sessinfo::Isessinfo* info = sessionInfoPane_ != nullptr ? sessionInfoPane_->control() : nullptr;
    if (info != nullptr) {
      info->StopSession();
      info->SetClientAddress(0, currentAddress_.c_str());
    }
    startMasterSession(false);
    if (viewWasActive) {
      remoteViewHost_->start(currentAddress_, settings_, hotkeys_);
      actions_.at(command::kRemoteControl)->setChecked(false);
    }
    if (sessionInfoPane_ == nullptr && !sessionInfoUnavailable_) {
      postCommand(command::kSessionMessages);
    }
  }
  statusBar()->update();
}

void MainFrame::runBatchList(uint32_t toolFlags) {
  sessinfo::Isessinfo* info = sessionInfoPane_ != nullptr ? sessionInfoPane_->control() : nullptr;
  if (info != nullptr && info->ClientVersion() > 0 && options_.batchFileList &&
      !batchThread_.joinable()) {
    std::array<char, kBatchAddressLimit> address{};
    info->GetClientAddress(address.data(), kBatchAddressLimit);
    // The list runs beside the frame, which stays responsive meanwhile; when
    // it is done the frame is told, and closes for a run without tools.
    batchThread_ = std::thread(
        [this, list = *options_.batchFileList, agent = std::string(address.data()), toolFlags] {
          const FileTransferLibrary files =
              FileTransferLibrary::load(modules::moduleDirectory(&kProgramAnchor));
          zel::viewer::runBatchList(list, agent, files.batch());
          QMetaObject::invokeMethod(
              this,
              [this, toolFlags] {
                if (batchThread_.joinable()) batchThread_.join();
                if (toolFlags == 0) close();
              },
              Qt::QueuedConnection);
        });
    return;
  }
  if (toolFlags == 0) QTimer::singleShot(0, this, &QWidget::close);
}

void MainFrame::activateTool(uint32_t toolIndex) {
  if (isMinimized()) showNormal();
  switch (toolIndex) {
    case 0:
      if (remoteViewHost_->sessionRunning()) {
        focusTool(*remoteViewHost_);
      } else {
        postCommand(command::kRemoteControl);
      }
      break;
    case 1:
      if (!chatHost_->focus()) postCommand(command::kChat);
      break;
    case 2:
      if (!rebootHost_->focus()) postCommand(command::kReboot);
      break;
    case 3:
      postCommand(command::kFileTransfer);
      break;
    case 4:
      postCommand(command::kExecuteFocus);
      break;
    default:
      break;
  }
}

void MainFrame::answerAddressQuery(AddressQueryBlock& block) {
  std::string address = currentAddress_;
  if (sessionInfoPane_ != nullptr && sessionInfoPane_->control() != nullptr) {
    std::array<char, kAddressLimit> reported{};
    sessionInfoPane_->control()->GetClientAddress(reported.data(), kAddressLimit);
    if (reported[0] != '\0') address = reported.data();
  }
  zel::viewer::answerAddressQuery(block, address, static_cast<uint32_t>(winId()));
}

void MainFrame::updateStatusIcon() {
  const bool connected = masterConnected(connection_);
  statusIcon_->setPixmap(connectionIcon(connected));
  statusIcon_->setProperty("connected", connected);
}

void MainFrame::setKeyboardHooked(bool hooked) {
  keyboardPane_->setText(hooked ? qText(viewerText(text_number::kKeyboardHooked)) : QString());
  fullScreenBar_->setKeyboardCaptured(hooked);
  // While the keyboard is captured no menu title carries a mnemonic.
  for (auto& [menu, title] : menuTitles_) {
    QString shown = title;
    if (hooked) {
      const qsizetype amp = shown.indexOf('&');
      if (amp >= 0) shown.remove(amp, 1);
    }
    menu->setTitle(shown);
  }
  menuBar()->update();
}

void MainFrame::setFullScreen(bool on) {
  if (on == fullScreen_) return;
  fullScreen_ = on;
  fullScreenBar_->setActive(on);
  if (on) {
    normalGeometry_ = saveGeometry();
    normalState_ = saveState();
    menuBar()->hide();
    statusBar()->hide();
    for (QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
      bar->hide();
    for (QDockWidget* pane : findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      pane->hide();
    }
    showFullScreen();
    remoteViewHost_->setFocus();
    return;
  }
  showNormal();
  restoreGeometry(normalGeometry_);
  restoreState(normalState_);
  menuBar()->show();
  statusBar()->setVisible(actions_.at(command::kStatusBar)->isChecked());
  if (showState_ == kShowMaximized) showMaximized();
}

void MainFrame::saveScreenshotWhenAsked(int delayMs) {
  // ZEL_SCREENSHOT names a PNG file for a picture of the screen once the
  // first connection attempt has been reported, connected or not, or, when
  // the command line asked for remote control, once the remote view has
  // reported its start (for the demo and the screenshot test).
  const QByteArray path = qgetenv("ZEL_SCREENSHOT");
  if (path.isEmpty() || screenshotTaken_) return;
  screenshotTaken_ = true;
  QTimer::singleShot(delayMs, this, [this, path] {
    QScreen* screen = this->screen();
    if (screen == nullptr) return;
    const QPixmap picture = screen->grabWindow(0);
    // Written beside the file and renamed over it, so that whoever waits for
    // the file never reads half a picture.
    QSaveFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG")) (void)file.commit();
  });
}

void MainFrame::closeEvent(QCloseEvent* event) {
  if (destroyed_) {
    event->accept();
    return;
  }
  reconnectTimer_->stop();
  reconnecting_ = false;
  viewWanted_ = false;
  // Every tool stops, the remote view first; the session-information pane
  // saves the session's messages when asked, then stops its session.
  rebootHost_->destroy();
  if (remoteViewHost_->viewExists()) remoteViewHost_->stop();
  chatHost_->stop();
  if (sessionInfoPane_ != nullptr && sessionInfoPane_->control() != nullptr) {
    if (!options_.saveLogPath.empty()) saveSessionLog();
    sessionInfoPane_->control()->StopSession();
  }
  destroySteps();
  event->accept();
  // The program's loop ends with code 0 once this has been handled.
  emit frameDestroyed();
}

void MainFrame::saveSessionLog() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::optional<std::string> name = createSessionLogFile(
      options_.saveLogPath, options_.addresses.empty() ? "" : options_.addresses.front(),
      options_.startTime ? options_.startTime->textForm : "", local);
  if (name) sessionInfoPane_->control()->SaveSessionMessages(name->c_str());
}

void MainFrame::destroySteps() {
  destroyed_ = true;
  if (batchThread_.joinable()) batchThread_.join();
  // View state from the check marks; a deleted item reads as checked, and a
  // pane that could never be made keeps what was stored.
  auto checked = [this](int id) { return deleted_.count(id) != 0 || actions_.at(id)->isChecked(); };
  ViewState view;
  view.sessionInfoVisible =
      sessionInfoUnavailable_ ? viewState_.sessionInfoVisible : checked(command::kSessionMessages);
  view.toolbarVisible = checked(command::kToolbar);
  view.executeVisible = checked(command::kRemoteExecuteView);
  view.showKeyboardButtons = checked(command::kKeystrokeButtons);
  if (saveViewerState(settings_, view, framePlacementOf(geometry(), showState_)) !=
      registry::Status::kOk) {
    warnSettingsNotSaved(nullptr);
  }

  // The toolbar's lists and place, the pane's place; then the pane goes.
  saveRecentList(kContainerKey, "Addresses", addressBox_->entries());
  if (executeBar_ != nullptr) {
    executeBar_->stopSession();
    executeBar_->remove();
  }
  saveToolbarPlacement(ToolbarPlacement{!toolbar_->isFloating(), toolbar_->x(), toolbar_->y()});
  chatHost_->saveAndRelease();
  rebootHost_->destroy();
  if (sessionInfoPane_ != nullptr) {
    saveDockPane(*this, *sessionInfoPane_, kSessionInfoPaneName, sessionInfoPlacement_);
    sessionInfoPane_->releaseControl();
  }
}

}  // namespace zel::viewer
