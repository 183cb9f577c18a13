// The viewer's main frame: menu bar, toolbar with the address box, status
// bar with its prompt, connection icon and keyboard panes, the docking pane
// of the session information (and later chat), and the remote view host in
// the client area.
//
// Commands come from menus and buttons, or are posted (postCommand); the
// tools' events come as posted messages (postMessage). Either way they are
// handled on the frame's thread, in order. The session-information control
// is the master session: its start and end drive the connection sequence.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "viewer/clickable_pane.h"
#include "viewer/connection_sequence.h"
#include "viewer/connection_state.h"
#include "viewer/container_settings.h"
#include "viewer/external_interface.h"
#include "viewer/file_transfer_library.h"
#include "viewer/pane_placement.h"
#include "viewer/startup_options.h"
#include "viewer/tool_availability.h"

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;

namespace zel::viewer {

class AddressBox;
class FullScreenBar;
class ChatHost;
class ExternalEndpoint;
class RebootHost;
class RemoteExecuteBar;
class RemoteViewHost;
class ScaleMenu;
class SessionInfoPane;
class SessionRecording;

class MainFrame final : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainFrame(StartupOptions options, QWidget* parent = nullptr);
  ~MainFrame() override;

  // Shows the frame in its saved show state.
  void showAsSaved();

  void postCommand(int commandId, uint32_t parameter = 0);
  void postMessage(int message, uintptr_t wParam = 0, intptr_t lParam = 0);

  // What the frame shows, for its tests.
  QAction* commandAction(int commandId) const;
  bool menuOffers(int commandId) const;
  bool toolbarOffers(int commandId) const;
  bool connected() const { return masterConnected(connection_); }
  const ConnectionState& connection() const { return connection_; }
  const std::string& currentAddress() const { return currentAddress_; }
  SessionInfoPane* sessionInfoPane() const { return sessionInfoPane_; }
  ChatHost* chatHost() const { return chatHost_; }
  RebootHost* rebootHost() const { return rebootHost_; }
  SessionRecording* recording() const { return recording_; }
  AddressBox* addressBox() const { return addressBox_; }
  QString statusIconState() const;
  QString keyboardPaneText() const;
  RemoteViewHost* remoteViewHost() const { return remoteViewHost_; }
  bool fullScreen() const { return fullScreen_; }
  const ViewerSettings& viewerSettings() const { return settings_; }
  const HotkeyTable& hotkeys() const { return hotkeys_; }
  ExternalEndpoint* endpoint() const { return endpoint_; }
  RemoteExecuteBar* executeBar() const { return executeBar_; }
  ScaleMenu* scaleMenu() const { return scaleMenu_; }
  FullScreenBar* fullScreenBar() const { return fullScreenBar_; }

 signals:
  // The frame has been closed and its settings saved: the program ends.
  void frameDestroyed();
  // The connection's state changed (and every indicator shows the new one).
  void connectionChanged();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Creation.
  void createActions();
  void createMenus();
  void createToolbar();
  void createStatusBar();
  void applyToolAvailability();
  void createExecuteBar();
  void toggleExecuteBar();
  void removeCommand(int commandId);
  void checkOptionItems();
  void placeToolbar();
  // View > Scale: shows the current address's mode, and a choice is kept
  // for the address and sent to the view.
  void createScaleMenu(QMenu* view);
  // The bar of the full-screen view (frame_full_screen_bar.cpp).
  void createFullScreenBar();

  // Commands and messages.
  void onCommand(int commandId, uint32_t parameter);
  void onMessage(int message, uintptr_t wParam, intptr_t lParam);
  void toggleOption(int commandId);
  void showSessionInfoPane();
  void startRemoteView();
  void setKeystrokeButtons(bool shown);
  void showAbout();
  void showPerformanceSettings();
  void showHotkeySettings();
  // The hotkeys where the operator reads them: their menu and the "KB" pane.
  void showHotkeyTexts();
  void openHelp();

  // The session.
  void onInfoSessionStarted(int32_t state);
  void onInfoSessionEnded();
  void takeTypedAddress();
  void changeAddress();
  void makeAddressCurrent(const std::string& address);
  void runBatchList(uint32_t toolFlags);
  void activateTool(uint32_t toolIndex);
  void answerAddressQuery(AddressQueryBlock& block);
  // Makes `state` the connection's state and shows it everywhere.
  void setConnection(ConnectionState state);
  void setConnectionPhase(ConnectionPhase phase);
  // The session-information control's messages, oldest first.
  std::vector<std::string> sessionMessages() const;
  // Starts the master session on the current address (connecting state).
  void startMasterSession(bool lastUsedAddress);
  // The notice's Retry: the failed step again.
  void retryConnection();
  void updateStatusIcon();
  void setKeyboardHooked(bool hooked);
  // Reconnect (frame_reconnect.cpp): a session lost by itself is connected
  // again after a countdown, with remote control when it ran.
  void createReconnect();
  void connectionLost();
  void scheduleReconnect(ConnectionState state);
  void reconnectTick();
  void reconnectNow();
  void cancelReconnect();
  // A failed connect of a reconnect attempt: the next one is scheduled.
  // False when no attempt was under way.
  bool reconnectFailed(int32_t code);
  // The remote view on the whole screen, without menus, bars and panes.
  void setFullScreen(bool on);
  void saveScreenshotWhenAsked(int delayMs);

  // Closing and destroying.
  void saveSessionLog();
  void destroySteps();

  StartupOptions options_;
  ConnectionSequence sequence_;
  std::string currentAddress_;
  ConnectionState connection_;
  ViewerSettings settings_;
  ViewState viewState_;
  HotkeyTable hotkeys_;
  uint32_t showState_ = kShowNormal;
  ToolAvailability availability_;
  FileTransferLibrary files_;

  std::map<int, QAction*> actions_;
  std::set<int> deleted_;
  std::map<QMenu*, QString> menuTitles_;
  QToolBar* toolbar_ = nullptr;
  AddressBox* addressBox_ = nullptr;
  QAction* addressAction_ = nullptr;
  QLabel* statusIcon_ = nullptr;
  ClickablePane* keyboardPane_ = nullptr;
  QMenu* hotkeyMenu_ = nullptr;
  ScaleMenu* scaleMenu_ = nullptr;
  FullScreenBar* fullScreenBar_ = nullptr;
  RemoteViewHost* remoteViewHost_ = nullptr;
  SessionInfoPane* sessionInfoPane_ = nullptr;
  bool sessionInfoUnavailable_ = false;
  PanePlacement sessionInfoPlacement_;
  ChatHost* chatHost_ = nullptr;
  RebootHost* rebootHost_ = nullptr;
  SessionRecording* recording_ = nullptr;
  ExternalEndpoint* endpoint_ = nullptr;
  RemoteExecuteBar* executeBar_ = nullptr;  // with remote execution in the library

  std::thread batchThread_;
  QPointer<QWidget> lastFocus_;
  bool refocusView_ = false;
  QTimer* reconnectTimer_ = nullptr;
  ConnectionState lostState_;     // the lost session, for the next attempt
  bool reconnecting_ = false;     // an attempt is under way
  bool masterAlive_ = false;      // the session-information session runs
  bool viewWanted_ = false;       // the operator runs remote control
  size_t messagesAtConnect_ = 0;  // session messages before the session began
  bool fullScreen_ = false;
  QByteArray normalGeometry_;
  QByteArray normalState_;
  bool destroyed_ = false;
  bool screenshotTaken_ = false;
};

}  // namespace zel::viewer
