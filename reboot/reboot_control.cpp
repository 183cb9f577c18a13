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

RebootControl::RebootControl() : widget_(new QWidget) {
  widget_->setObjectName("rebootControl");
  widget_->resize(0, 0);
}

RebootControl::~RebootControl() {
  destroying_ = true;
  if (dialog_) dialog_->reject();
  runs_.stopAll();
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

int32_t RebootControl::StartSession() {
  if (address_.empty()) return kNoAddress;
  if (!runs_.stopCurrent(kStopWait)) return kPreviousSessionBusy;
  runs_.start(
      [this](uint64_t id) { return std::make_unique<SessionPort>(*this, id); },
      [this](SessionPort& port) { return std::make_unique<RebootSession>(address_, port); });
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
      if (RebootSession* session = runs_.current()) session->requestStop();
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
  if (RebootSession* current = runs_.current()) {
    // A channel still connecting is waited for (the agent's user may be
    // asked first), so that an early OK does not lose the request; without
    // an open channel the request is dropped.
    RebootSession& session = *current;
    (void)components::waitServingHostEvents(
        [&session] { return session.connectSettled(); },
        [&session](std::chrono::milliseconds t) { return session.waitConnectSettled(t); },
        kConnectWait);
    (void)session.sendRequest(timeoutSeconds_, timeoutText_, settings.prompt);
  }
  return components::kSuccess;
}

int32_t RebootControl::StopSession() {
  if (RebootSession* session = runs_.current()) session->requestStop();
  return components::kSuccess;
}

uint32_t RebootControl::Advise(ZelrestartEvents* sink) {
  return sinks_.connect(sink);
}

void RebootControl::Unadvise(uint32_t cookie) {
  sinks_.disconnect(cookie);
}

void RebootControl::onStarted(uint64_t runId, int32_t state) {
  if (destroying_ || !runs_.isCurrent(runId)) return;
  // A failed connect closes the dialog that waits for the channel.
  if (state != 0 && dialog_) dialog_->reject();
  sinks_.fire(
      [state](ZelrestartEvents& sink) { sink.SessionStarted(static_cast<int16_t>(state)); });
}

void RebootControl::onEnded(uint64_t runId) {
  if (destroying_) return;
  if (dialog_ && runs_.isCurrent(runId)) dialog_->reject();
  sinks_.fire([](ZelrestartEvents& sink) { sink.SessionEnded(); });
}

}  // namespace zel::reboot
