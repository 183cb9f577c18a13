/*
 * Builds and runs the viewer's main window. The remote view host fills the client area, menus and
 * a toolbar are built from one set of actions keyed by command id, and a status bar sits below;
 * settings, hotkeys and tool availability are loaded at start. Menu choices, toolbar clicks and
 * posted commands all end in onCommand. Posted commands and other frame messages travel as
 * FrameEvent objects through the Qt event queue and are unpacked in event(). Actions live in
 * actions_ for the frame's whole life; removing a tool only takes its action out of the toolbar
 * and menus and records the id in deleted_. The constructor's order matters, because later steps
 * look up the actions, toolbar and status bar that earlier steps made.
 */
#include "viewer/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/components/class_registry.h"
#include "platform/modules/module_directory.h"
#include "platform/options/program_options.h"
#include "platform/texts/language.h"
#include "viewer/address_box.h"
#include "viewer/chat_host.h"
#include "viewer/command_ids.h"
#include "viewer/connection_notice.h"
#include "viewer/dialog_help.h"
#include "viewer/dock_pane.h"
#include "viewer/external_endpoint.h"
#include "viewer/frame_event.h"
#include "viewer/frame_geometry.h"
#include "viewer/help_topics.h"
#include "viewer/hotkey_dialog.h"
#include "viewer/hotkey_keys.h"
#include "viewer/hotkey_menu.h"
#include "viewer/pane_placement.h"
#include "viewer/performance_dialog.h"
#include "viewer/reboot_host.h"
#include "viewer/recent_list.h"
#include "viewer/remote_execute_bar.h"
#include "viewer/remote_view_host.h"
#include "viewer/session_info_pane.h"
#include "viewer/session_recording.h"
#include "viewer/settings_warning.h"
#include "viewer/status_icons.h"
#include "viewer/toolbar_float.h"
#include "viewer/viewer_texts.h"

namespace zel::viewer {

namespace {

// Anchors the lookup of the program's directory.
const int kProgramAnchor = 0;

// Builds the QString from data and size, since a string_view need not end in a zero.
QString qText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The overload for a text number looks the text up first; titles, labels and messages all come
// through here.
QString qText(uint32_t number) {
  return qText(viewerText(number));
}

// The commands of the option toggles and the settings they change.
struct OptionToggle {
  int command;
  uint32_t setting;
};
// createActions makes a checkable action for each row's command. toggleOption uses the row to find
// which stored setting that command changes.
constexpr OptionToggle kOptionToggles[] = {
    {command::kAutoScroll, setting_id::kAutoScroll},
    {command::kBlankClientScreen, setting_id::kBlankClientScreen},
    {command::kInputLockout, setting_id::kInputLockout},
    {command::kEndOfSessionLock, setting_id::kEndOfSessionLock},
    {command::kSyncClipboards, setting_id::kSyncClipboards},
};

// The keystroke buttons in the toolbar's initial order.
constexpr int kKeystrokeCommands[] = {command::kSendCtrlAltDel, command::kSendAltTab,
                                      command::kSendCtrlEsc};

}  // namespace

// sequence_ reads options_, not the moved-from parameter, so it depends on options_ being declared
// before it.
MainFrame::MainFrame(StartupOptions options, QWidget* parent)
    : QMainWindow(parent),
      options_(std::move(options)),
      sequence_(options_.addresses, options_.toolFlags, options_.batchFileList.has_value()) {
  setObjectName("ZELCONSOLE_Class");
  setWindowTitle(qText(text_number::kCaption));
  setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));

  // 1. The remote view host as the client area.
  remoteViewHost_ =
      new RemoteViewHost([this](int message, uintptr_t wParam,
                                intptr_t lParam) { postMessage(message, wParam, lParam); },
                         this);
  // The host built above reports through postMessage. Its messages therefore reach the frame
  // later, from the event queue, and never inside the host's own call.
  setCentralWidget(remoteViewHost_);
  connect(remoteViewHost_->notice(), &ConnectionNotice::retryClicked, this,
          [this] { retryConnection(); });
  createReconnect();
  // 2. Toolbar and menus; Remote Control released.
  createActions();
  // Menus and the toolbar fetch actions with actions_.at(), which throws std::out_of_range for an
  // id createActions did not make, so the actions must exist first.
  createMenus();
  createFullScreenBar();
  createToolbar();
  // The chat host and the recording are handed the Chat and Record Session actions, which exist by
  // now.
  chatHost_ = new ChatHost(*this, *actions_.at(command::kChat), qText(text_number::kChatTitle));
  rebootHost_ = new RebootHost(*this);
  recording_ = new SessionRecording(this, *remoteViewHost_, *actions_.at(command::kRecordSession));
  // 3. Settings.
  settings_ = loadViewerSettings();
  viewState_ = loadViewState();
  hotkeys_ = loadHotkeys();
  // 4, 7, 10. The file-transfer browser library, tool availability, restricted
  // mode and the remote execute item.
  files_ = FileTransferLibrary::load(modules::moduleDirectory(&kProgramAnchor));
  // Needs files_ loaded and the toolbar and menus built, since removeCommand takes unavailable
  // tools out of both.
  applyToolAvailability();
  // 5, 6. Keystroke buttons and option check marks.
  setKeystrokeButtons(viewState_.showKeyboardButtons);
  // The check marks are read from settings_, so this must follow loadViewerSettings.
  checkOptionItems();
  // Creates the keyboard pane that showHotkeyTexts gives a tooltip, so it must come before that
  // call.
  createStatusBar();
  // 8, 9. Docking, the address box and its list.
  setDockNestingEnabled(true);
  toolbar_->setAllowedAreas(Qt::AllToolBarAreas);
  addressBox_->setEntries(loadRecentList(kContainerKey, "Addresses"));
  // The first remembered address is selected; an empty list leaves the box as it is.
  if (addressBox_->count() > 0) addressBox_->setCurrentIndex(0);
  addressAction_->setVisible(options_.addressBoxShown);
  // 11. The first -A address goes to the top of the box; the box's text is
  // the current address.
  if (!options_.addresses.empty() && !options_.addresses.front().empty()) {
    // The first -A address goes ahead of the remembered ones; an empty one is skipped.
    addressBox_->addAddress(options_.addresses.front());
  }
  currentAddress_ = addressBox_->text();
  // 12. Toolbar placement and visibility.
  placeToolbar();
  // 13. The master session starts with the session-information pane.
  postCommand(command::kSessionMessages);
  // 14. Both forms of the menu titles are kept in menuTitles_.

  showHotkeyTexts();

  // Outside callers reach the frame through this endpoint. An address query is answered by
  // answerAddressQuery, and a tool index goes to activateTool.
  endpoint_ = new ExternalEndpoint({[this](AddressQueryBlock& block) { answerAddressQuery(block); },
                                    [this](uint32_t toolIndex) { activateTool(toolIndex); }},
                                   this);
  (void)endpoint_->listen();
}

// destroySteps runs here only while destroyed_ is still false; once it is set, onCommand ignores
// every command.
MainFrame::~MainFrame() {
  if (!destroyed_) destroySteps();
  // The pane is hidden while the window's base deletes its children, after
  // this frame's own members are gone: it must not call back into them.
  if (sessionInfoPane_ != nullptr) QObject::disconnect(sessionInfoPane_, nullptr, this, nullptr);
  // The batch thread is joined before the frame's members go. A thread that never started is not
  // joinable and is skipped.
  if (batchThread_.joinable()) batchThread_.join();
}

void MainFrame::showAsSaved() {
  // QRect's right and bottom are the last pixels, so a 1920 by 1080 desktop passes 1919 and 1079.
  const QRect desktop = QRect(QPoint(0, 0), QSize(desktopSize().width, desktopSize().height));
  const FramePlacement placement = loadFramePlacement(desktop.right(), desktop.bottom());
  // frameAreaOf also gets 200 by 150. When it yields no valid area, the frame falls back to 800 by
  // 600.
  if (const QRect area = frameAreaOf(placement, QSize(200, 150)); area.isValid()) {
    setGeometry(area);
  } else {
    resize(800, 600);
  }
  showState_ = placement.showState;
  // Only a maximized placement is restored as such. Any other saved state, minimized included,
  // shows the frame normal and records kShowNormal.
  if (placement.showState == kShowMaximized) {
    showMaximized();
  } else {
    showState_ = kShowNormal;
    showNormal();
  }
  (void)warnWhenSettingsCannotBeSaved(this);
}

void MainFrame::createActions() {
  // Each action keeps its command id in data() and is stored in actions_ under that id, with texts
  // from the command's label, prompt and tooltip.
  auto make = [this](int id, bool checkable = false) {
    auto* action = new QAction(qText(menuLabel(id)), this);
    action->setStatusTip(qText(commandPrompt(id)));
    action->setToolTip(qText(commandTooltip(id)));
    action->setCheckable(checkable);
    action->setData(id);
    actions_[id] = action;
    connect(action, &QAction::triggered, this, [this, action, id] {
      // A checkable item is toggled by the command itself, as the check mark
      // it had says, whether chosen or posted.
      if (action->isCheckable()) action->setChecked(!action->isChecked());
      onCommand(id, 0);
    });
    return action;
  };
  make(command::kSaveSessionMessages);
  make(command::kExit);
  make(command::kToolbar, true);
  make(command::kStatusBar, true);
  make(command::kRemoteExecuteView, true);
  make(command::kSessionMessages, true);
  make(command::kKeystrokeButtons, true);
  make(command::kRemoteControl, true)->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
  make(command::kChat, true)->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
  make(command::kFileTransfer)->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  make(command::kReboot)->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  for (const OptionToggle& toggle : kOptionToggles)
    make(toggle.command, true);
  make(command::kHotkeySettings);
  make(command::kPerformanceSettings);
  make(command::kSendCtrlAltDel)->setIconText("C-A-Del");
  make(command::kSendAltTab)->setIconText("A-Tab");
  make(command::kSendCtrlEsc)->setIconText("C-Esc");
  make(command::kHelpTopics)->setShortcut(QKeySequence(Qt::Key_F1));
  make(command::kAbout);
  make(command::kMoveRemoteScreen)->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
  make(command::kRecordSession, true)->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  make(command::kRecordingSettings);
}

void MainFrame::createMenus() {
  // An id of 0 in the list stands for a separator; menuTitles_ keeps each menu's title as first
  // set.
  auto addMenu = [this](uint32_t title, std::initializer_list<int> items) {
    QMenu* menu = menuBar()->addMenu(qText(title));
    menuTitles_[menu] = menu->title();
    for (int id : items) {
      if (id == 0) {
        menu->addSeparator();
      } else {
        menu->addAction(actions_.at(id));
      }
    }
    return menu;
  };
  addMenu(text_number::kFileMenu, {command::kSaveSessionMessages, 0, command::kExit});
  createScaleMenu(addMenu(text_number::kViewMenu,
                          {command::kToolbar, command::kStatusBar, command::kRemoteExecuteView,
                           command::kSessionMessages, command::kKeystrokeButtons}));
  addMenu(text_number::kToolsMenu, {command::kRemoteControl, command::kChat, command::kFileTransfer,
                                    command::kReboot, 0, command::kRecordSession});
  QMenu* options =
      addMenu(text_number::kOptionsMenu,
              {command::kAutoScroll, command::kHotkeySettings, command::kPerformanceSettings, 0,
               command::kBlankClientScreen, command::kInputLockout, command::kEndOfSessionLock,
               command::kSyncClipboards, 0, command::kSendCtrlAltDel, command::kSendAltTab,
               command::kSendCtrlEsc, 0, command::kRecordingSettings});
  // The remote view's hotkeys, listed after Hotkey Settings.
  hotkeyMenu_ = new QMenu(qText(text_number::kHotkeyMenu), options);
  hotkeyMenu_->setObjectName("hotkeyMenu");
  // Inserted before Performance Settings, the hotkey submenu sits directly after Hotkey Settings.
  options->insertMenu(actions_.at(command::kPerformanceSettings), hotkeyMenu_);
  addMenu(text_number::kHelpMenu, {command::kHelpTopics, 0, command::kAbout});
}

void MainFrame::createToolbar() {
  toolbar_ = new QToolBar(qText(text_number::kToolbarTitle), this);
  toolbar_->setObjectName("toolbar");
  toolbar_->setIconSize(QSize(16, 15));
  toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  for (int id : {command::kRemoteControl, command::kChat, command::kFileTransfer, command::kReboot,
                 command::kRecordSession}) {
    toolbar_->addAction(actions_.at(id));
  }
  // The address box lives in the toolbar. addressAction_ is its toolbar action, through which the
  // box is shown or hidden.
  addressBox_ = new AddressBox(toolbar_);
  addressBox_->setObjectName("addressBox");
  addressBox_->setToolTip(qText(commandTooltip(command::kAddressBox)));
  addressBox_->setStatusTip(qText(commandPrompt(command::kAddressBox)));
  addressAction_ = toolbar_->addWidget(addressBox_);
  // Entering an address only posts a message, so the frame takes the typed address later, from the
  // event queue.
  connect(addressBox_, &AddressBox::addressEntered, this,
          [this] { postMessage(frame_message::kTakeTypedAddress); });
  toolbar_->addAction(actions_.at(command::kMoveRemoteScreen));
  // The keystroke buttons follow Move Remote Screen, and setKeystrokeButtons relies on that place
  // when it puts them back.
  for (int id : kKeystrokeCommands)
    toolbar_->addAction(actions_.at(id));
  // Remote Control starts unchecked, which onCommand reads as no view running.
  actions_.at(command::kRemoteControl)->setChecked(false);
  addToolBar(Qt::TopToolBarArea, toolbar_);
}

void MainFrame::createStatusBar() {
  statusBar()->setObjectName("statusBar");
  statusIcon_ = new QLabel(statusBar());
  statusIcon_->setFixedWidth(20);
  statusIcon_->setAlignment(Qt::AlignCenter);
  keyboardPane_ = new ClickablePane(statusBar());
  keyboardPane_->setObjectName("keyboardPane");
  // A click on the pane turns the keyboard capture on or off, as its hotkey does.
  connect(keyboardPane_, &ClickablePane::clicked, this,
          [this] { onCommand(command::kToggleKeyboardCapture, 0); });
  // At least as wide as the hooked-keyboard text, and never narrower than 16 pixels.
  keyboardPane_->setMinimumWidth(std::max(
      16, keyboardPane_->fontMetrics().horizontalAdvance(qText(text_number::kKeyboardHooked))));
  statusBar()->addPermanentWidget(statusIcon_);
  statusBar()->addPermanentWidget(keyboardPane_);
  // Shows the current connection_ in the new status widgets.
  setConnection(connection_);
  actions_.at(command::kStatusBar)->setChecked(true);
}

void MainFrame::applyToolAvailability() {
  // Availability depends on which component classes open, the restricted mode, the startup tool
  // flags and whether the file-transfer library loaded.
  availability_ = decideToolAvailability(
      [](std::string_view classId) { return components::classKeyOpens(classId); },
      options_.restrictedMode, options_.toolFlags, files_.loaded());
  if (!availability_.fileTransfer) removeCommand(command::kFileTransfer);
  if (!availability_.chat) removeCommand(command::kChat);
  if (!availability_.reboot) removeCommand(command::kReboot);
  // Record Session goes along with Remote Control.
  if (!availability_.remoteControl) {
    removeCommand(command::kRemoteControl);
    removeCommand(command::kRecordSession);
  }
  // The remote execute bar is built here once the file-transfer browser
  // offers remote execution; without the library its item goes.
  if (!availability_.remoteExecute) {
    removeCommand(command::kRemoteExecuteView);
  } else {
    createExecuteBar();
  }
}

// The action object stays in actions_, so commandAction still returns it. menuOffers and
// toolbarOffers answer false from then on, and deleted_ records the id.
void MainFrame::removeCommand(int commandId) {
  QAction* action = actions_.at(commandId);
  toolbar_->removeAction(action);
  // findChildren searches recursively, so submenus lose the action too.
  for (QMenu* menu : menuBar()->findChildren<QMenu*>())
    menu->removeAction(action);
  deleted_.insert(commandId);
}

void MainFrame::checkOptionItems() {
  actions_.at(command::kAutoScroll)->setChecked(settings_.autoScroll != 0);
  actions_.at(command::kBlankClientScreen)->setChecked(settings_.blankClientScreen != 0);
  actions_.at(command::kInputLockout)->setChecked(settings_.inputLockout != 0);
  actions_.at(command::kSyncClipboards)->setChecked(settings_.syncClipboards != 0);
  actions_.at(command::kEndOfSessionLock)->setChecked(settings_.endOfSessionLock != 0);
}

// Restores the saved toolbar place, then makes both its visibility and the View check mark match
// the saved state.
void MainFrame::placeToolbar() {
  restoreToolbarPlace(*toolbar_);
  toolbar_->setVisible(viewState_.toolbarVisible);
  actions_.at(command::kToolbar)->setChecked(viewState_.toolbarVisible);
}

QAction* MainFrame::commandAction(int commandId) const {
  auto found = actions_.find(commandId);
  return found == actions_.end() ? nullptr : found->second;
}

bool MainFrame::menuOffers(int commandId) const {
  QAction* action = commandAction(commandId);
  if (action == nullptr) return false;
  // Submenus such as the hotkey menu are found too, so an action there counts as offered.
  for (QMenu* menu : menuBar()->findChildren<QMenu*>()) {
    if (menu->actions().contains(action)) return true;
  }
  return false;
}

bool MainFrame::toolbarOffers(int commandId) const {
  QAction* action = commandAction(commandId);
  return action != nullptr && toolbar_->actions().contains(action);
}

QString MainFrame::statusIconState() const {
  // A label without the connected property reads as false, and so as not connected.
  return statusIcon_->property("connected").toBool() ? "connected" : "not connected";
}

QString MainFrame::keyboardPaneText() const {
  return keyboardPane_->text();
}

void MainFrame::postCommand(int commandId, uint32_t parameter) {
  // The command id travels in wParam and the parameter in lParam; event() unpacks them in that
  // order.
  postMessage(FrameEvent::kCommand, static_cast<uintptr_t>(commandId),
              static_cast<intptr_t>(parameter));
}

void MainFrame::postMessage(int message, uintptr_t wParam, intptr_t lParam) {
  // Qt takes ownership of the posted event and deletes it after delivery.
  QCoreApplication::postEvent(this, new FrameEvent(message, wParam, lParam));
}

bool MainFrame::event(QEvent* event) {
  // Frame events are consumed here and return true; every other event goes to QMainWindow.
  if (event->type() == FrameEvent::eventType()) {
    const auto* posted = static_cast<const FrameEvent*>(event);
    if (posted->message() == FrameEvent::kCommand) {
      onCommand(static_cast<int>(posted->wParam()), static_cast<uint32_t>(posted->lParam()));
    } else {
      onMessage(posted->message(), posted->wParam(), posted->lParam());
    }
    return true;
  }
  return QMainWindow::event(event);
}

void MainFrame::onCommand(int commandId, uint32_t parameter) {
  // Commands still queued once destroyed_ is set are dropped.
  if (destroyed_) return;
  // Null for ids that have no action, such as kExecuteRun, kToggleKeyboardCapture or
  // kRunBatchList. Only the cases for ids with an action use it.
  QAction* action = commandAction(commandId);
  switch (commandId) {
    case command::kSaveSessionMessages:
      if (sessionInfoPane_ != nullptr && sessionInfoPane_->control() != nullptr) {
        sessionInfoPane_->control()->SaveSessionMessages("");
      }
      break;
    case command::kExit:
      // Closing is deferred to the event loop, so the window does not close while this handler is
      // still running.
      QTimer::singleShot(0, this, &QWidget::close);
      break;
    case command::kToolbar:
      // The check mark holds the state from before the command. Flipping it gives the new state,
      // which the toolbar then follows.
      action->setChecked(!action->isChecked());
      toolbar_->setVisible(action->isChecked());
      break;
    case command::kStatusBar:
      action->setChecked(!action->isChecked());
      statusBar()->setVisible(action->isChecked());
      break;
    case command::kRemoteExecuteView:
      // The bar comes with remote execution in the file-transfer browser.
      if (executeBar_ != nullptr) {
        // Without a bar the command is ignored and the check mark stays as it was.
        action->setChecked(!action->isChecked());
        toggleExecuteBar();
      }
      break;
    case command::kExecuteRun:
      if (executeBar_ != nullptr) executeBar_->run();
      break;
    case command::kExecuteBrowse:
      if (executeBar_ != nullptr) executeBar_->browse();
      break;
    case command::kExecuteFocus:
      if (executeBar_ != nullptr) {
        executeBar_->focusBox();
        // Only the View check mark is set here; the bar itself is not toggled.
        actions_.at(command::kRemoteExecuteView)->setChecked(true);
      }
      break;
    case command::kSessionMessages:
      showSessionInfoPane();
      break;
    case command::kKeystrokeButtons:
      // The check mark still shows the current state, so its opposite is the wanted one.
      setKeystrokeButtons(!action->isChecked());
      break;
    case command::kRemoteControl:
      // A check mark means a view is running. This branch stops it, clears the check and title,
      // and drops a viewing or starting phase back to connected; the unchecked branch starts a
      // view.
      if (action->isChecked()) {
        viewWanted_ = false;
        remoteViewHost_->stop();
        action->setChecked(false);
        setWindowTitle(qText(text_number::kCaption));
        if (connection_.phase == ConnectionPhase::kViewing ||
            connection_.phase == ConnectionPhase::kStartingView) {
          setConnectionPhase(ConnectionPhase::kConnected);
        }
      } else {
        startRemoteView();
      }
      break;
    case command::kChat:
      chatHost_->toggle(currentAddress_);
      break;
    case command::kReboot:
      rebootHost_->request(currentAddress_);
      break;
    case command::kFileTransfer:
      // Nothing happens when the library offers no launcher.
      if (files_.remoteExecute().launch != nullptr) (void)files_.remoteExecute().launch();
      break;
    case command::kAutoScroll:
    case command::kBlankClientScreen:
    case command::kInputLockout:
    case command::kEndOfSessionLock:
    case command::kSyncClipboards:
      toggleOption(commandId);
      break;
    case command::kSendCtrlAltDel:
    case command::kSendAltTab:
    case command::kSendCtrlEsc:
      remoteViewHost_->sendCommand(commandId);
      // The view gets the focus back at the frame's next activation, in changeEvent.
      refocusView_ = true;
      break;
    case command::kMoveRemoteScreen:
      remoteViewHost_->sendCommand(commandId);
      break;
    case command::kToggleKeyboardCapture:
      remoteViewHost_->sendCommand(commandId);
      refocusView_ = true;
      break;
    case command::kPerformanceSettings:
      showPerformanceSettings();
      break;
    case command::kHotkeySettings:
      showHotkeySettings();
      break;
    case command::kHelpTopics:
      openHelp();
      break;
    case command::kAbout:
      showAbout();
      break;
    case command::kRunBatchList:
      // The parameter is the lParam the command was posted with.
      runBatchList(parameter);
      break;
    case command::kRecordSession:
      recording_->command(currentAddress_);
      break;
    case command::kRecordingSettings:
      recording_->showSettings();
      break;
    default:
      break;
  }
}

void MainFrame::toggleOption(int commandId) {
  QAction* action = actions_.at(commandId);
  // The check mark read here is from before the toggle. For example, an unchecked Auto Scroll
  // becomes 1, is stored in settings_.autoScroll and is sent as kAutoScroll with 1.
  const bool value = !action->isChecked();
  action->setChecked(value);
  const uint32_t number = value ? 1 : 0;
  for (const OptionToggle& toggle : kOptionToggles) {
    // Only this command's row changes a setting; the other rows are skipped.
    if (toggle.command != commandId) continue;
    switch (toggle.setting) {
      case setting_id::kAutoScroll:
        settings_.autoScroll = number;
        break;
      case setting_id::kBlankClientScreen:
        settings_.blankClientScreen = static_cast<uint8_t>(number);
        break;
      case setting_id::kInputLockout:
        settings_.inputLockout = static_cast<uint8_t>(number);
        break;
      case setting_id::kEndOfSessionLock:
        settings_.endOfSessionLock = static_cast<uint8_t>(number);
        break;
      case setting_id::kSyncClipboards:
        settings_.syncClipboards = number;
        break;
      default:
        break;
    }
    // Without a view the stored value goes out at the view's next start.
    remoteViewHost_->sendSetting(toggle.setting, number);
  }
}

void MainFrame::setKeystrokeButtons(bool shown) {
  actions_.at(command::kKeystrokeButtons)->setChecked(shown);
  // All three are taken out first, so a second call never adds them twice.
  for (int id : kKeystrokeCommands)
    toolbar_->removeAction(actions_.at(id));
  if (!shown) return;
  // Back at their places: after Move Remote Screen, before anything that
  // follows them in the toolbar's initial order.
  const QList<QAction*> present = toolbar_->actions();
  const qsizetype move = present.indexOf(actions_.at(command::kMoveRemoteScreen));
  // When Move Remote Screen is last or absent, before stays null and insertAction appends the
  // buttons at the end.
  QAction* before = move >= 0 && move + 1 < present.size() ? present[move + 1] : nullptr;
  // Each button goes in before the same action. With Move Remote Screen followed by X, the result
  // is Ctrl+Alt+Del, Alt+Tab, Ctrl+Esc, then X.
  for (int id : kKeystrokeCommands)
    toolbar_->insertAction(before, actions_.at(id));
}

void MainFrame::startRemoteView() {
  // Without an address nothing starts: the connection state is reset and the focus goes to the
  // address box.
  if (currentAddress_.empty()) {
    setConnection(ConnectionState{});
    addressBox_->setFocus();
    return;
  }
  // The master session comes first, unless it is connecting already.
  if (!masterConnected(connection_) && connection_.phase != ConnectionPhase::kConnecting &&
      sessionInfoPane_ != nullptr && sessionInfoPane_->control() != nullptr) {
    // The session pane's control is given the address before the master session starts.
    sessionInfoPane_->control()->SetClientAddress(0, currentAddress_.c_str());
    startMasterSession(false);
  }
  // viewWanted_ records that a view was asked for; stopping from Remote Control clears it.
  viewWanted_ = true;
  // Checked when the view reports its session started.
  if (remoteViewHost_->start(currentAddress_, settings_, hotkeys_) &&
      masterConnected(connection_)) {
    // The phase moves to starting only if the host accepted the start and the master session is
    // already up.
    setConnectionPhase(ConnectionPhase::kStartingView);
  }
  actions_.at(command::kRemoteControl)->setChecked(false);
}

void MainFrame::showPerformanceSettings() {
  // The dialog works on its own copy, so cancelling changes nothing.
  PerformanceDialog dialog(settings_, this);
  offerHelp(dialog, [this] { openHelp(); });
  if (dialog.exec() != QDialog::Accepted) return;
  // Only values that changed are stored and sent to the view.
  if (dialog.colorDepth() != settings_.colorDepth) {
    settings_.colorDepth = dialog.colorDepth();
    remoteViewHost_->sendSetting(setting_id::kColorDepth, settings_.colorDepth);
  }
  if (dialog.suppressWallpaper() != settings_.suppressWallpaper) {
    settings_.suppressWallpaper = dialog.suppressWallpaper();
    remoteViewHost_->sendSetting(setting_id::kSuppressWallpaper, settings_.suppressWallpaper);
  }
}

void MainFrame::showHotkeySettings() {
  HotkeyDialog dialog(hotkeys_, this);
  offerHelp(dialog, [this] { openHelp(); });
  if (dialog.exec() != QDialog::Accepted) return;
  hotkeys_ = dialog.hotkeys();
  // A failed save only warns; the new keys stay in use for this run.
  if (saveHotkeys(hotkeys_) != registry::Status::kOk) warnSettingsNotSaved(this);
  showHotkeyTexts();
  // Every table entry is sent, including one the dialog has no field for.
  for (size_t i = 0; i < hotkeys_.size(); ++i) {
    remoteViewHost_->sendSetting(setting_id::kHotkey, hotkeySetting(i, hotkeys_[i]));
  }
}

void MainFrame::showHotkeyTexts() {
  fillHotkeyMenu(*hotkeyMenu_, hotkeys_);
  // Entry 5 is the keyboard capture key. Its text fills the pane's tooltip, and is empty when it
  // has no key.
  const Hotkey& keyboard = hotkeys_[5];
  keyboardPane_->setToolTip(
      qText(text_number::kKeyboardHookedTip).arg(QString::fromStdString(hotkeyText(keyboard))));
}

void MainFrame::showAbout() {
  // The labels and layouts belong to this dialog on the stack and go with it when the method
  // returns.
  QDialog about(this);
  about.setObjectName("aboutBox");
  about.setWindowTitle(qText(text_number::kAboutTitle));
  auto* layout = new QVBoxLayout(&about);
  auto* row = new QHBoxLayout;
  auto* icon = new QLabel(&about);
  icon->setPixmap(windowIcon().pixmap(32, 32));
  row->addWidget(icon);
  auto* lines = new QVBoxLayout;
  lines->addWidget(new QLabel(qText(text_number::kAboutProduct), &about));
  lines->addWidget(new QLabel(qText(text_number::kAboutLine), &about));
  const std::string_view version = options::buildVersion();
  auto* versionLine = new QLabel(
      "Version " + QString::fromUtf8(version.data(), static_cast<qsizetype>(version.size())),
      &about);
  versionLine->setObjectName("aboutVersion");
  lines->addWidget(versionLine);
  row->addLayout(lines);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
  connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
  layout->addWidget(buttons);
  about.exec();
}

void MainFrame::openHelp() {
  // The program's directory and the user's default language choose the file. An empty URL means
  // neither help nor manual exists, and nothing opens.
  const QUrl url =
      helpTopicsUrl(modules::moduleDirectory(&kProgramAnchor), texts::userDefaultLanguage());
  if (!url.isEmpty()) QDesktopServices::openUrl(url);
}

void MainFrame::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    // showState_ follows minimized, maximized and normal; a full-screen state leaves it as it was.
    if (windowState() & Qt::WindowMinimized) {
      showState_ = kShowMinimized;
    } else if (windowState() & Qt::WindowMaximized) {
      showState_ = kShowMaximized;
    } else if (windowState() & Qt::WindowFullScreen) {
      // The remote view's full screen is no show state of the frame's own.
    } else {
      showState_ = kShowNormal;
    }
  } else if (event->type() == QEvent::ActivationChange) {
    if (!isActiveWindow()) {
      // On losing activation the focused widget is remembered for the next activation.
      lastFocus_ = QApplication::focusWidget();
    } else if (refocusView_) {
      // A pending refocus after a keystroke command wins over the remembered widget and is cleared
      // once used.
      refocusView_ = false;
      remoteViewHost_->setFocus();
    } else if (QWidget* last = lastFocus_.data()) {
      // An edit field inside a box gives the focus to its box.
      QWidget* target = last->parentWidget() == addressBox_ ? addressBox_ : last;
      // The focus is set from the event loop, after this activation event has been handled.
      QTimer::singleShot(0, target, [target] { target->setFocus(); });
    }
  }
  // The base class sees every change event as well.
  QMainWindow::changeEvent(event);
}

}  // namespace zel::viewer
