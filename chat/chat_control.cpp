/*
 * Runs one chat session at a time for an Ichattr host and keeps its window and event sinks in step
 * with it. Each session gets a SessionPort tagged with its run id. Whatever the session thread
 * reports is queued onto the control's thread, where the handlers drop reports from runs that are
 * no longer current, except a run's end, which always reaches the sinks. The window's actions call
 * back into StartSession, StopSession and the current session. The destructor sets destroying_
 * before stopping every run.
 */
#include "chat/chat_control.h"

#include <QMetaObject>
#include <algorithm>
#include <cstring>

#include "platform/components/host_thread_wait.h"

namespace zel::chat {

// The listener of one session: forwards what the session thread says, tagged
// with the session, as queued calls on the control's thread.
class ChatControl::SessionPort final : public ChatSessionListener {
 public:
  SessionPort(ChatControl& control, uint64_t runId) : control_(control), runId_(runId) {}

  void connectFailed(int32_t code) override {
    post([code](ChatControl& c, uint64_t id) { c.onConnectFailed(id, code); });
  }
  void otherAgent() override {
    post([](ChatControl& c, uint64_t id) { c.onOtherAgent(id); });
  }
  void accepted() override {
    post([](ChatControl& c, uint64_t id) { c.onAccepted(id); });
  }
  void acceptanceTimedOut() override {
    post([](ChatControl& c, uint64_t id) { c.onAcceptanceTimedOut(id); });
  }
  void textReceived(std::string text) override {
    post([text = std::move(text)](ChatControl& c, uint64_t id) { c.onText(id, text); });
  }
  void ended() override {
    post([](ChatControl& c, uint64_t id) { c.onEnded(id); });
  }

 private:
  template <typename Work>
  void post(Work work) {
    ChatControl* control = &control_;
    // Queued with the control as context object, so the call runs on the control's thread and, per
    // Qt, is dropped if the control is deleted before it runs.
    QMetaObject::invokeMethod(
        control, [control, id = runId_, work = std::move(work)] { work(*control, id); },
        Qt::QueuedConnection);
  }

  ChatControl& control_;
  const uint64_t runId_;
};

ChatControl::ChatControl(std::chrono::milliseconds acceptanceTime)
    : acceptanceTime_(acceptanceTime) {
  ChatWindow::Actions actions;
  // The window's buttons and input reach the control only through these closures; sendLine is
  // dropped when no session is current.
  actions.sessionStarted = [this] { return sessionStarted_; };
  actions.running = [this] { return running(); };
  actions.startSession = [this] { (void)StartSession(); };
  actions.stopSession = [this] { (void)StopSession(); };
  actions.sendLine = [this](const std::string& line) {
    if (ChatSession* session = runs_.current()) session->sendLine(line);
  };
  window_ = new ChatWindow(std::move(actions));
}

ChatControl::~ChatControl() {
  // Set first, so any handler reached while the runs are stopped does nothing.
  destroying_ = true;
  runs_.stopAll();
  // The window is made without a parent, so it is deleted here. QPointer gives null if it was
  // deleted elsewhere first, which is why the handlers test window_.
  delete window_.data();
}

QWidget* ChatControl::widget() {
  return window_.data();
}

int32_t ChatControl::SetClientAddress(uint32_t /*dwType*/, const char* bszAddr) {
  address_ = bszAddr != nullptr ? bszAddr : "";
  // A null or over-long address becomes empty, so StartSession then returns kNoAddress; 1025
  // characters is already too long.
  if (address_.size() > kAddressLimit) address_.clear();
  return components::kSuccess;
}

int32_t ChatControl::VerifyClient(int32_t* /*pdwRights*/) {
  return components::kSuccess;
}

bool ChatControl::running() const {
  return runs_.current() != nullptr && !runs_.current()->ended();
}

int32_t ChatControl::StartSession() {
  if (address_.empty()) return kNoAddress;
  // The previous session must end within kStopWait; if it does not, no new session is made.
  if (!runs_.stopCurrent(kStopWait)) return kPreviousSessionBusy;
  runs_.start([this](uint64_t id) { return std::make_unique<SessionPort>(*this, id); },
              [this](SessionPort& port) {
                return std::make_unique<ChatSession>(address_, port, acceptanceTime_);
              });
  sessionStarted_ = true;
  return components::kSuccess;
}

int32_t ChatControl::StopSession() {
  (void)runs_.stopCurrent(kStopWait);
  return components::kSuccess;
}

int32_t ChatControl::GetClientComputerName(char* lpszComputerName, uint32_t dwLength) {
  // With nothing to fill or no session, the buffer is left untouched and success is still
  // reported.
  if (lpszComputerName == nullptr || dwLength == 0 || runs_.current() == nullptr) {
    return components::kSuccess;
  }
  ChatSession& session = *runs_.current();
  // Waits up to kStopWait for acceptance or an end, serving host events in the meantime.
  const bool accepted = components::waitServingHostEvents(
      [&session] { return session.state() == ChatState::kRunning || session.ended(); },
      [&session](std::chrono::milliseconds t) { return session.waitAccepted(t); }, kStopWait);
  if (!accepted || session.state() != ChatState::kRunning) return components::kSuccess;
  const std::string name = session.descriptiveName();
  // Truncated to fit with its terminator: with dwLength 4, "PC7-LAB" gives "PC7".
  const size_t n = std::min<size_t>(name.size(), dwLength - 1);
  std::memcpy(lpszComputerName, name.data(), n);
  lpszComputerName[n] = '\0';
  return components::kSuccess;
}

uint32_t ChatControl::Advise(IchattrEvents* sink) {
  return sinks_.connect(sink);
}

void ChatControl::Unadvise(uint32_t cookie) {
  sinks_.disconnect(cookie);
}

void ChatControl::onConnectFailed(uint64_t runId, int32_t code) {
  if (destroying_ || !current(runId)) return;
  // The failure code goes out through SessionStarted, the same event that reports 0 on acceptance.
  sinks_.fire([code](IchattrEvents& sink) { sink.SessionStarted(code); });
}

void ChatControl::onOtherAgent(uint64_t runId) {
  if (!destroying_ && current(runId) && window_) window_->clearInput();
}

void ChatControl::onAccepted(uint64_t runId) {
  if (destroying_ || !current(runId)) return;
  sinks_.fire([](IchattrEvents& sink) { sink.SessionStarted(0); });
  if (window_) window_->setRunning(true);
}

void ChatControl::onAcceptanceTimedOut(uint64_t runId) {
  if (destroying_ || !current(runId)) return;
  // The window is set idle before the sinks hear kNotAccepted.
  if (window_) window_->setRunning(false);
  sinks_.fire([](IchattrEvents& sink) { sink.SessionStarted(kNotAccepted); });
}

void ChatControl::onText(uint64_t runId, const std::string& text) {
  if (!destroying_ && current(runId) && window_)
    window_->appendRemoteText(QString::fromStdString(text));
}

void ChatControl::onEnded(uint64_t runId) {
  if (destroying_) return;
  // A stopped session's end still reaches the window and the sinks, even
  // when a newer session has begun since.
  if (window_ && current(runId)) window_->setRunning(false);
  sinks_.fire([](IchattrEvents& sink) { sink.SessionEnded(); });
}

}  // namespace zel::chat
