// The session-information control: the Isessinfo object, its list window and
// its session threads.
//
// Everything the session thread has to say reaches the control as a queued
// call on the control's thread (the thread that created it), where the list
// is changed and the events are fired. A run that does not end within 5 s of
// being stopped is kept aside until it ends. Deleting the control waits up to
// 5 s for its runs; one still running then is cut off from the control (its
// listener forgets the control, the run keeps its own share of the lock and
// of everything else it uses) and ends on its own later. Such a run never
// outlives its code: the library stays loaded for the process's life, and at
// exit the transport closes the run's handle, which ends its waits, and gives
// its call up to 5 s to return before the exit goes on.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/components/event_sinks.h"
#include "sessioninfo/isessinfo.h"
#include "sessioninfo/link_calls.h"
#include "sessioninfo/message_list.h"
#include "sessioninfo/session_run.h"

namespace zel::sessinfo {

class SessinfoControl final : public QObject, public Isessinfo {
  Q_OBJECT

 public:
  explicit SessinfoControl(const LinkCalls& calls = LinkCalls());
  ~SessinfoControl() override;

  QWidget* widget() override;

  int32_t SetClientAddress(uint32_t dwType, const char* bszAddr) override;
  int32_t StartSession() override;
  int32_t StopSession() override;
  int32_t BytesSent() override;
  int32_t PacketsSent() override;
  int32_t BytesReceived() override;
  int32_t PacketsReceived() override;
  int16_t ProxyVersion() override;
  int16_t EncryptionType() override;
  int32_t ConnectionTime(char* bstrTime, int32_t size) override;
  int32_t SaveSessionMessages(const char* bszFilename) override;
  int16_t OSType() override;
  int32_t ClientVersion() override;
  int32_t GetClientAddress(char* bstrAddress, int32_t size) override;
  int32_t GetViewerRights(int32_t* rights) override;
  int32_t GetClientDescriptiveName(char* bstrName, int32_t size) override;
  int32_t GetSessionMessage(int32_t index, char* bstrText, int32_t size) override;
  uint32_t Advise(IsessinfoEvents* sink) override;
  void Unadvise(uint32_t cookie) override;

  // For tests: the list window, whatever its parent.
  MessageList* messageList() const { return list_.data(); }

  // How long StopSession and the destructor wait for a session thread.
  static constexpr std::chrono::milliseconds kStopWait{5000};
  static constexpr int kDrainIntervalMs = 50;
  static constexpr uint32_t kCounterRefreshMs = 1000;

 private:
  class RunPort;
  struct Run {
    uint64_t id = 0;
    std::shared_ptr<RunPort> port;
    std::shared_ptr<SessionRun> session;
    // Stops the run and cuts it off from the control; a thread still
    // running ends on its own.
    ~Run();
  };

  // Stops the current run and waits up to kStopWait for it.
  void stopCurrentRun();
  void joinFinishedRetiredRuns();
  // Waits up to kStopWait in all for every run's thread to end. The
  // control's thread is not served meanwhile: a run waiting for a dialog
  // there is given up on, and its dialog finds the control gone.
  void waitForAllRuns();
  // Queued from the session thread; run on the control's thread.
  void queueMessage(MessageEntry entry);
  void deliverMessages();
  void onConnectedTo(uint64_t runId, const std::string& address);
  void onConnectNotice(uint64_t runId, int32_t state);
  void onStopDrainTimer(uint64_t runId);
  void onSessionEnded(uint64_t runId);
  void drainTick();
  void toggleDiagnostics();

  // The record of session counters, fetched at most once per second.
  ZelSessionInfoRecord counters();
  // Runs call(handle) under the control's lock when a session handle exists.
  template <typename Call>
  auto withHandle(Call&& call, decltype(call(ClientHandle{})) fallback);

  const LinkCalls calls_;
  // The control's lock (the handle of the current run), shared with the runs.
  const std::shared_ptr<std::mutex> lock_ = std::make_shared<std::mutex>();
  std::unique_ptr<Run> run_;
  std::vector<std::unique_ptr<Run>> retired_;
  uint64_t lastRunId_ = 0;
  uint64_t startedRunId_ = 0;  // the run whose SessionStarted(0) was fired

  bool destroying_ = false;  // no events are fired any more
  QPointer<MessageList> list_;
  QTimer drainTimer_;
  std::string address_;

  std::mutex queueLock_;
  std::deque<MessageEntry> queue_;
  bool deliveryPosted_ = false;

  ZelSessionInfoRecord counters_{};
  uint32_t countersTick_ = 0;
  bool countersValid_ = false;

  components::EventSinks<IsessinfoEvents> sinks_;
};

}  // namespace zel::sessinfo
