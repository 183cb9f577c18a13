#include "reboot/reboot_control.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>

#include "platform/components/host_thread_wait.h"

namespace zel::reboot {

// The listener of one session: forwards its notices, tagged with the
// session, as queued calls on the control's thread.
class RebootControl::SessionPort final : public RebootSessionListener {
 public:
  SessionPort(RebootControl& control, uint64_t runId) : control_(control), runId_(runId) {}
  void started(int32_t state) override {
    post([state](RebootControl& c, uint64_t id) { c.onStarted(id, state); });
  }
  void ended() override {
    post([](RebootControl& c, uint64_t id) { c.onEnded(id); });
  }

 private:
  template <typename Work>
  void post(Work work) {
    RebootControl* control = &control_;
    QMetaObject::invokeMethod(
        control, [control, id = runId_, work = std::move(work)] { work(*control, id); },
        Qt::QueuedConnection);
  }

  RebootControl& control_;
  const uint64_t runId_;
};

RebootControl::Run::~Run() {
  session.reset();
  port.reset();
}

RebootControl::RebootControl() : widget_(new QWidget) {
  widget_->setObjectName("rebootControl");
  widget_->resize(0, 0);
}

RebootControl::~RebootControl() {
  destroying_ = true;
  if (dialog_) dialog_->reject();
  if (run_) run_->session->requestStop();
  for (auto& retired : retired_)
    retired->session->requestStop();
  for (auto& retired : retired_)
    (void)waitForRun(*retired, std::chrono::hours(1));
  if (run_) (void)waitForRun(*run_, std::chrono::hours(1));
  run_.reset();
  retired_.clear();
  delete widget_.data();
}

QWidget* RebootControl::widget() {
  return widget_.data();
}

int32_t RebootControl::SetClientAddress(const char* bszAddr) {
  const std::string address = bszAddr != nullptr ? bszAddr : "";
  if (address.size() > kAddressLimit) {
    address_.clear();
    return components::kInvalidArgument;
  }
  address_ = address;
  return components::kSuccess;
}

bool RebootControl::waitForRun(Run& run, std::chrono::milliseconds timeout) {
  RebootSession& session = *run.session;
  return components::waitServingHostEvents(
      [&session] { return session.ended(); },
      [&session](std::chrono::milliseconds t) { return session.waitEnded(t); }, timeout);
}

bool RebootControl::stopCurrentRun() {
  if (!run_) return true;
  run_->session->requestStop();
  if (waitForRun(*run_, kStopWait)) {
    run_.reset();
    return true;
  }
  retired_.push_back(std::move(run_));
  return false;
}

int32_t RebootControl::StartSession() {
  if (address_.empty()) return kNoAddress;
  if (!stopCurrentRun()) return kPreviousSessionBusy;
  std::erase_if(retired_, [](const std::unique_ptr<Run>& run) { return run->session->ended(); });
  auto run = std::make_unique<Run>();
  run->id = ++lastRunId_;
  run->port = std::make_unique<SessionPort>(*this, run->id);
  run->session = std::make_unique<RebootSession>(address_, *run->port);
  run_ = std::move(run);
  run_->session->start();
  return components::kSuccess;
}

int32_t RebootControl::RebootNow(int32_t allowUI) {
  RebootSettings settings = readRebootSettings();
  if (allowUI != 0) {
    if (dialog_) return kCancelled;  // one dialog at a time
    const TimeLayout layout = userTimeLayout();
    RebootDialog dialog(layout, settings, QApplication::activeWindow());
    dialog_ = &dialog;
    const int answer = dialog.exec();
    dialog_ = nullptr;
    if (answer != QDialog::Accepted || destroying_) {
      if (run_) run_->session->requestStop();
      return kCancelled;
    }
    // The seconds are kept as the dialog read them; the text only names them.
    timeoutSeconds_ = dialog.timeoutSeconds();
    settings = dialog.values();
    timeoutText_ = settings.timeoutText;
    if (settings.save) {
      (void)writeRebootSettings(settings);
    } else {
      // Only the check mark is remembered as off.
      RebootSettings kept = readRebootSettings();
      if (kept.save) {
        kept.save = false;
        (void)writeRebootSettings(kept);
      }
    }
  }
  if (timeoutText_.empty()) {
    TimeoutValue value;
    value.hours = static_cast<int>(timeoutSeconds_ / 3600);
    value.minutes = static_cast<int>(timeoutSeconds_ / 60 % 60);
    value.seconds = static_cast<int>(timeoutSeconds_ % 60);
    timeoutText_ = formatTimeout(value, userTimeLayout());
  }
  if (run_) {
    // A channel still connecting is waited for (the agent's user may be
    // asked first), so that an early OK does not lose the request; without
    // an open channel the request is dropped.
    RebootSession& session = *run_->session;
    (void)components::waitServingHostEvents(
        [&session] { return session.connectSettled(); },
        [&session](std::chrono::milliseconds t) { return session.waitConnectSettled(t); },
        kConnectWait);
    (void)session.sendRequest(timeoutSeconds_, timeoutText_, settings.prompt);
  }
  return components::kSuccess;
}

int32_t RebootControl::StopSession() {
  if (run_) run_->session->requestStop();
  return components::kSuccess;
}

uint32_t RebootControl::Advise(ZelrestartEvents* sink) {
  return sinks_.connect(sink);
}

void RebootControl::Unadvise(uint32_t cookie) {
  sinks_.disconnect(cookie);
}

void RebootControl::onStarted(uint64_t runId, int32_t state) {
  if (destroying_ || !run_ || run_->id != runId) return;
  // A failed connect closes the dialog that waits for the channel.
  if (state != 0 && dialog_) dialog_->reject();
  sinks_.fire(
      [state](ZelrestartEvents& sink) { sink.SessionStarted(static_cast<int16_t>(state)); });
}

void RebootControl::onEnded(uint64_t runId) {
  if (destroying_) return;
  if (dialog_ && run_ && run_->id == runId) dialog_->reject();
  sinks_.fire([](ZelrestartEvents& sink) { sink.SessionEnded(); });
}

}  // namespace zel::reboot
