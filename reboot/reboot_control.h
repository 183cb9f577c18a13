// The reboot control: the Izelreboot object and its sessions. It has no
// window of its own beyond an empty widget; RebootNow shows the reboot
// dialog.
//
// What a session thread has to say reaches the control as a queued call on
// the control's thread, where the events are fired. A session that does not
// end within 5 s of being stopped is kept aside and joined when the control
// is deleted.
#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/components/event_sinks.h"
#include "platform/components/session_runs.h"
#include "reboot/izelreboot.h"
#include "reboot/reboot_dialog.h"
#include "reboot/reboot_session.h"

namespace zel::reboot {

class RebootControl final : public QObject, public Izelreboot {
  Q_OBJECT

 public:
  RebootControl();
  ~RebootControl() override;

  QWidget* widget() override;
  int32_t SetClientAddress(const char* bszAddr) override;
  int32_t StartSession() override;
  int32_t RebootNow(int32_t allowUI) override;
  int32_t StopSession() override;
  uint32_t Advise(ZelrestartEvents* sink) override;
  void Unadvise(uint32_t cookie) override;

  // The dialog while RebootNow shows it (for tests).
  RebootDialog* dialog() const { return dialog_.data(); }

  static constexpr std::chrono::milliseconds kStopWait{5000};
  static constexpr size_t kAddressLimit = 255;
  // How long RebootNow waits for a channel that is still connecting.
  static constexpr std::chrono::milliseconds kConnectWait{60000};

 private:
  class SessionPort;

  void onStarted(uint64_t runId, int32_t state);
  void onEnded(uint64_t runId);

  std::string address_;
  QPointer<QWidget> widget_;
  QPointer<RebootDialog> dialog_;
  // What the last dialog gave, for RebootNow without a dialog.
  uint32_t timeoutSeconds_ = kInitialTimeoutSeconds;
  std::string timeoutText_;
  bool destroying_ = false;
  components::EventSinks<ZelrestartEvents> sinks_;
  // Last, so that the sessions end before anything they report to goes.
  components::SessionRuns<RebootSession, SessionPort> runs_;
};

}  // namespace zel::reboot
