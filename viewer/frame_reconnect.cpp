// The frame's reconnect: a session lost by itself (not ended by the
// operator) is shown as lost with its reason, and connected again after a
// growing wait with a countdown, Reconnect now and Cancel; remote control
// comes back with it when it ran. After a reboot the agent accepted, the
// viewer waits for the agent to come back.
#include <QTimer>
#include <span>

#include "sessioninfo/isessinfo.h"
#include "viewer/connection_notice.h"
#include "viewer/main_frame.h"
#include "viewer/reconnect_backoff.h"
#include "viewer/remote_view_host.h"
#include "viewer/session_info_pane.h"

namespace zel::viewer {
namespace {

// A session message without its time and kind ("14:05:32 [Error] ...").
std::string messageText(const std::string& line) {
  const size_t bracket = line.find("] ");
  return bracket == std::string::npos ? line : line.substr(bracket + 2);
}

}  // namespace

void MainFrame::createReconnect() {
  reconnectTimer_ = new QTimer(this);
  reconnectTimer_->setInterval(1000);
  connect(reconnectTimer_, &QTimer::timeout, this, [this] { reconnectTick(); });
  ConnectionNotice* notice = remoteViewHost_->notice();
  connect(notice, &ConnectionNotice::reconnectClicked, this, [this] { reconnectNow(); });
  connect(notice, &ConnectionNotice::cancelClicked, this, [this] { cancelReconnect(); });
}

void MainFrame::connectionLost() {
  if (connection_.phase == ConnectionPhase::kReconnecting) return;
  ConnectionState lost = connection_;
  const std::vector<std::string> lines = sessionMessages();
  const size_t since = std::min(messagesAtConnect_, lines.size());
  lost.restarting = rebootAccepted(std::span(lines).subspan(since));
  lost.lostReason = lines.size() > since ? messageText(lines.back()) : std::string();
  lost.reconnectAttempt = 0;
  scheduleReconnect(std::move(lost));
}

void MainFrame::scheduleReconnect(ConnectionState state) {
  reconnecting_ = false;
  const int32_t next = state.reconnectAttempt + 1;
  if (!reconnectAttemptAllowed(next, state.restarting)) {
    reconnectTimer_->stop();
    state.phase = ConnectionPhase::kLost;
    setConnection(std::move(state));
    return;
  }
  state.phase = ConnectionPhase::kReconnecting;
  state.reconnectAttempt = next;
  state.reconnectSeconds = reconnectDelaySeconds(next, state.restarting);
  lostState_ = state;
  setConnection(std::move(state));
  reconnectTimer_->start();
}

void MainFrame::reconnectTick() {
  if (connection_.phase != ConnectionPhase::kReconnecting || reconnecting_) {
    reconnectTimer_->stop();
    return;
  }
  ConnectionState state = connection_;
  if (--state.reconnectSeconds > 0) {
    setConnection(std::move(state));
    return;
  }
  reconnectNow();
}

void MainFrame::reconnectNow() {
  if (connection_.phase != ConnectionPhase::kReconnecting || reconnecting_) return;
  reconnectTimer_->stop();
  ConnectionState state = connection_;
  state.reconnectSeconds = 0;
  setConnection(state);
  reconnecting_ = true;
  if (masterAlive_) {
    // Only remote control was lost: the master session still runs.
    ConnectionState connected = connection_;
    connected.phase = ConnectionPhase::kConnected;
    setConnection(std::move(connected));
    startRemoteView();
    return;
  }
  sessinfo::Isessinfo* info = sessionInfoPane_ != nullptr ? sessionInfoPane_->control() : nullptr;
  if (info == nullptr) {
    cancelReconnect();
    return;
  }
  info->SetClientAddress(0, currentAddress_.c_str());
  info->StartSession();
}

void MainFrame::cancelReconnect() {
  const bool shown = connection_.phase == ConnectionPhase::kReconnecting;
  reconnectTimer_->stop();
  reconnecting_ = false;
  if (!shown) return;
  ConnectionState lost = connection_;
  lost.phase = ConnectionPhase::kLost;
  setConnection(std::move(lost));
}

bool MainFrame::reconnectFailed(int32_t code) {
  if (!reconnecting_) return false;
  ConnectionState state = lostState_;
  state.lostReason = failureReason(code, currentAddress_, sessionMessages());
  scheduleReconnect(std::move(state));
  return true;
}

}  // namespace zel::viewer
