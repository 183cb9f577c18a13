/*
 * Implements the Isessinfo calls on the control's thread and connects them to session runs.
 * StartSession stops the current run and builds a Run. The Run's RunPort forwards what the thread
 * says as queued calls tagged with the run's id, and handlers ignore any id that is not the
 * current run's. Getters take the shared lock, read the current run's handle, and return a default
 * when there is none. Messages from the thread collect in a queue that one posted delivery empties
 * into the list, and the drain timer pulls the transport's log until the thread takes that over.
 */
#include "sessioninfo/sessinfo_control.h"

#include <QLocale>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <future>
#include <utility>

#include "platform/system/tick_count.h"

namespace zel::sessinfo {

namespace {

// The diagnostic switch of the transport, one for the process.
std::atomic<uint8_t> diagnosticValue{0};
constexpr uint8_t kDiagnosticCode = 3;
constexpr int32_t kTextSize = 256;
// ConnectionTime reports at most 24 hours, while minutes and seconds still come from the full
// count.
constexpr uint32_t kHourCap = 24;

// Copies text into a caller's buffer of `size` bytes, cut and terminated.
void copyOut(std::string_view text, char* buffer, int32_t size) {
  // A null buffer or a size of zero writes nothing. Otherwise at most size-1 bytes are copied, so
  // the terminator always fits: "abcdef" with size 4 gives "abc".
  if (buffer == nullptr || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

// The listener of one run: forwards what the session thread says, tagged
// with the run, as queued calls on the control's thread, until the control
// detaches it.
class SessinfoControl::RunPort final : public RunListener {
 public:
  RunPort(SessinfoControl& control, uint64_t runId) : control_(&control), runId_(runId) {}

  // Nothing reaches the control after this returns. Calls queued before are
  // dropped with the control's other posted events if it goes first.
  void detach() {
    // Taking portLock_ waits out any forwarding call in progress, so no call can still be using
    // the control pointer once this returns.
    std::lock_guard guard(portLock_);
    control_ = nullptr;
  }

  void addMessage(MessageEntry entry) override {
    std::lock_guard guard(portLock_);
    // Messages skip post because queueMessage batches them itself. The lock is held across the
    // call, so detach cannot finish while the call runs.
    if (control_ != nullptr) control_->queueMessage(std::move(entry));
  }
  void connectedTo(std::string address) override {
    post([runId = runId_, address = std::move(address)](SessinfoControl& c) {
      c.onConnectedTo(runId, address);
    });
  }
  void connectNotice(int32_t state) override {
    post([runId = runId_, state](SessinfoControl& c) { c.onConnectNotice(runId, state); });
  }
  void stopDrainTimer() override {
    post([runId = runId_](SessinfoControl& c) { c.onStopDrainTimer(runId); });
  }
  void sessionEnded() override {
    post([runId = runId_](SessinfoControl& c) { c.onSessionEnded(runId); });
  }

 private:
  template <typename Work>
  void post(Work work) {
    std::lock_guard guard(portLock_);
    SessinfoControl* control = control_;
    if (control == nullptr) return;
    // The captured run id lets each handler compare against the current run and ignore news from a
    // run that has been replaced.
    QMetaObject::invokeMethod(
        control, [control, work = std::move(work)] { work(*control); }, Qt::QueuedConnection);
  }

  std::mutex portLock_;
  SessinfoControl* control_;  // guarded by portLock_; null once detached
  const uint64_t runId_;
};

// The order matters. The stop request comes first so the thread starts winding down, then detach
// so nothing more reaches the control.
SessinfoControl::Run::~Run() {
  if (session) session->requestStop();
  if (port) port->detach();
  // This drops the owner's share. A thread that is still running holds its own share, so this
  // reset does not wait for a live thread.
  session.reset();
}

SessinfoControl::SessinfoControl(const LinkCalls& calls) : calls_(calls), list_(new MessageList) {
  drainTimer_.setInterval(kDrainIntervalMs);
  connect(&drainTimer_, &QTimer::timeout, this, &SessinfoControl::drainTick);
  connect(list_.data(), &MessageList::diagnosticToggleRequested, this,
          &SessinfoControl::toggleDiagnostics);
}

SessinfoControl::~SessinfoControl() {
  // The handlers check this flag, so no sink hears SessionStarted or SessionEnded once destruction
  // has begun.
  destroying_ = true;
  drainTimer_.stop();
  // Every run is asked to stop before any wait, so all threads wind down at once within one shared
  // kStopWait.
  if (run_) run_->session->requestStop();
  for (auto& retired : retired_)
    retired->session->requestStop();
  // Threads end soon once stopped: every wait of theirs in the transport is
  // cancelled. One that waits for this thread (a connect's dialog) does not,
  // and is left to end on its own.
  waitForAllRuns();
  // The Runs are destroyed only after the waits, and their destructors detach the ports before the
  // list is deleted.
  run_.reset();
  retired_.clear();
  // QPointer reads null if a host already deleted the list, and deleting null does nothing.
  delete list_.data();
}

void SessinfoControl::waitForAllRuns() {
  // One deadline covers all runs, and each wait gets only what is left, clamped at zero. With
  // three stuck runs the total stays about 5 s, not 15 s.
  const auto deadline = std::chrono::steady_clock::now() + kStopWait;
  auto endedInTime = [&deadline](const std::unique_ptr<Run>& run) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return run->session->waitEnded(std::max(left, std::chrono::milliseconds(0)));
  };
  if (run_) (void)endedInTime(run_);
  for (const auto& retired : retired_)
    (void)endedInTime(retired);
}

QWidget* SessinfoControl::widget() {
  return list_.data();
}

int32_t SessinfoControl::SetClientAddress(uint32_t /*dwType*/, const char* bszAddr) {
  if (list_) list_->clearMessages();
  address_ = bszAddr != nullptr ? bszAddr : "";
  if (list_) list_->setSessionAddress(address_);
  return components::kSuccess;
}

void SessinfoControl::stopCurrentRun() {
  if (!run_) return;
  run_->session->requestStop();
  const bool ended = run_->session->waitEnded(kStopWait);
  // The last log lines are read before the run goes. If the handle is already closed, drainLog
  // reads nothing.
  run_->session->drainLog();
  // A run that did not end within kStopWait is parked in retired_ until joinFinishedRetiredRuns
  // sees it end.
  if (ended) {
    run_.reset();
  } else {
    retired_.push_back(std::move(run_));
  }
  // The counters are invalidated so that a new run started within the same second fetches fresh
  // values instead of showing the old run's.
  std::lock_guard guard(*lock_);
  countersValid_ = false;
}

void SessinfoControl::joinFinishedRetiredRuns() {
  std::erase_if(retired_, [](const std::unique_ptr<Run>& run) {
    // A zero timeout only polls the ended flag.
    return run->session->waitEnded(std::chrono::milliseconds(0));
  });
}

int32_t SessinfoControl::StartSession() {
  stopCurrentRun();
  joinFinishedRetiredRuns();
  auto run = std::make_unique<Run>();
  // Ids start at 1, so a startedRunId_ of 0 means no run has started.
  run->id = ++lastRunId_;
  run->port = std::make_shared<RunPort>(*this, run->id);
  // The connect's dialogs belong to the control's window, so they stay with
  // the frame that hosts it.
  run->session = std::make_shared<SessionRun>(calls_, lock_, address_, run->port,
                                              static_cast<QWidget*>(list_.data()));
  run_ = std::move(run);
  // The timer starts before the thread so that log lines written during connect attempts are
  // shown. The thread stops the timer once it drains the log itself.
  drainTimer_.start();
  run_->session->start();
  return components::kSuccess;
}

int32_t SessinfoControl::StopSession() {
  if (run_) {
    stopCurrentRun();
    drainTimer_.stop();
  }
  return components::kSuccess;
}

template <typename Call>
auto SessinfoControl::withHandle(Call&& call, decltype(call(ClientHandle{})) fallback) {
  std::lock_guard guard(*lock_);
  // The handle is read and used under lock_, which closeHandle also takes, so the thread cannot
  // close it during the call.
  ClientHandle handle = run_ ? run_->session->handleLocked() : nullptr;
  return handle != nullptr ? call(handle) : fallback;
}

ZelSessionInfoRecord SessinfoControl::counters() {
  std::lock_guard guard(*lock_);
  ClientHandle handle = run_ ? run_->session->handleLocked() : nullptr;
  if (handle == nullptr) return ZelSessionInfoRecord{};
  const uint32_t now = system::tickCount();
  // Unsigned subtraction copes with the tick wrapping: with now 5 and countersTick_ 0xFFFFFFFF the
  // difference is 6. Getters called within one second share a single fetch.
  if (!countersValid_ || now - countersTick_ >= kCounterRefreshMs) {
    ZelSessionInfoRecord fresh{};
    // Only a result of 1 replaces the record. A failed fetch keeps the previous values but still
    // restarts the one-second period.
    if (calls_.getSessionInfo(handle, &fresh) == 1) counters_ = fresh;
    countersTick_ = now;
    countersValid_ = true;
  }
  return counters_;
}

int32_t SessinfoControl::BytesSent() {
  return static_cast<int32_t>(counters().bytesSent);
}

int32_t SessinfoControl::PacketsSent() {
  return static_cast<int32_t>(counters().sendRequests);
}

int32_t SessinfoControl::BytesReceived() {
  return static_cast<int32_t>(counters().bytesDelivered);
}

int32_t SessinfoControl::PacketsReceived() {
  return static_cast<int32_t>(counters().messagesDelivered);
}

int16_t SessinfoControl::ProxyVersion() {
  return static_cast<int16_t>(counters().interfaceVersion);
}

int16_t SessinfoControl::EncryptionType() {
  return static_cast<int16_t>(counters().reserved);
}

int32_t SessinfoControl::ConnectionTime(char* bstrTime, int32_t size) {
  if (bstrTime == nullptr) return components::kInvalidArgument;
  const uint32_t seconds = counters().elapsedMs / 1000;
  // Example: 100000 s gives 27 hours, capped to 24, with minutes 1666 % 60 = 46 and seconds 40.
  const uint32_t hours = std::min(seconds / 3600, kHourCap);
  const std::string text =
      formatTimeOfDay(static_cast<int>(hours), static_cast<int>((seconds / 60) % 60),
                      static_cast<int>(seconds % 60),
                      QLocale::system().timeFormat(QLocale::LongFormat).toStdString());
  copyOut(text, bstrTime, size);
  return components::kSuccess;
}

int32_t SessinfoControl::SaveSessionMessages(const char* bszFilename) {
  if (!list_) return components::kFail;
  const QString name = QString::fromUtf8(bszFilename != nullptr ? bszFilename : "");
  // On the control's own thread the save, which may open a file dialog, runs directly.
  if (QThread::currentThread() == thread()) {
    return list_->saveMessages(name) ? components::kSuccess : components::kFail;
  }
  // From another thread the list window does the work; the caller waits for
  // it at most 5 s.
  auto outcome = std::make_shared<std::promise<int32_t>>();
  std::future<int32_t> result = outcome->get_future();
  // The QPointer lets the queued call see a deleted list as null and report kFail. The shared
  // promise stays valid after this frame returns.
  QPointer<MessageList> list = list_;
  QMetaObject::invokeMethod(
      this,
      [list, name, outcome] {
        outcome->set_value(list && list->saveMessages(name) ? components::kSuccess
                                                            : components::kFail);
      },
      Qt::QueuedConnection);
  // After 5 s without an answer this returns kFail, even though the queued save may still run
  // later.
  if (result.wait_for(kStopWait) != std::future_status::ready) return components::kFail;
  return result.get();
}

int16_t SessinfoControl::OSType() {
  return static_cast<int16_t>(withHandle(calls_.getClientOSType, 0));
}

int32_t SessinfoControl::ClientVersion() {
  // Only the low 16 bits are kept: 0x00050012 gives 0x0012.
  return withHandle(calls_.getClientVersion, 0) & 0xFFFF;
}

int32_t SessinfoControl::GetClientAddress(char* bstrAddress, int32_t size) {
  if (bstrAddress == nullptr) return components::kInvalidArgument;
  std::array<char, kTextSize> text{};
  const bool known = withHandle(
      [&](ClientHandle handle) {
        return calls_.getClientAddrString(handle, text.data(), kTextSize) == 1;
      },
      false);
  // The last byte is forced to a terminator in case the call filled all 256 bytes.
  text.back() = '\0';
  // Without a handle or a readable address, the reply is the address set by SetClientAddress or
  // learned on connect.
  copyOut(known ? std::string_view(text.data()) : std::string_view(address_), bstrAddress, size);
  return components::kSuccess;
}

int32_t SessinfoControl::GetViewerRights(int32_t* rights) {
  if (rights == nullptr) return components::kInvalidArgument;
  *rights = withHandle(calls_.getViewerRights, 0);
  return components::kSuccess;
}

int32_t SessinfoControl::GetClientDescriptiveName(char* bstrName, int32_t size) {
  if (bstrName == nullptr) return components::kInvalidArgument;
  std::array<char, kTextSize> text{};
  (void)withHandle(
      [&](ClientHandle handle) {
        return calls_.getClientDescriptiveName(handle, text.data(), kTextSize);
      },
      0);
  text.back() = '\0';
  copyOut(text.data(), bstrName, size);
  return components::kSuccess;
}

int32_t SessinfoControl::GetSessionMessage(int32_t index, char* bstrText, int32_t size) {
  // The index must name an existing row of the list.
  if (bstrText == nullptr || index < 0 || !list_ || index >= list_->topLevelItemCount()) {
    return components::kInvalidArgument;
  }
  copyOut(list_->messageText(index), bstrText, size);
  return components::kSuccess;
}

uint32_t SessinfoControl::Advise(IsessinfoEvents* sink) {
  return sinks_.connect(sink);
}

void SessinfoControl::Unadvise(uint32_t cookie) {
  sinks_.disconnect(cookie);
}

void SessinfoControl::queueMessage(MessageEntry entry) {
  std::lock_guard guard(queueLock_);
  queue_.push_back(std::move(entry));
  // Only the first message since the last delivery posts a call. Later ones join the queue, so a
  // burst of log lines costs one queued call.
  if (deliveryPosted_) return;
  deliveryPosted_ = true;
  QMetaObject::invokeMethod(this, &SessinfoControl::deliverMessages, Qt::QueuedConnection);
}

void SessinfoControl::deliverMessages() {
  std::deque<MessageEntry> entries;
  {
    std::lock_guard guard(queueLock_);
    entries.swap(queue_);
    // The flag is cleared under the lock before the list is filled, so a message arriving during
    // the loop posts a new delivery.
    deliveryPosted_ = false;
  }
  // With the list gone, the collected messages are discarded.
  if (!list_) return;
  for (const MessageEntry& entry : entries)
    list_->addMessage(entry);
}

void SessinfoControl::drainTick() {
  if (run_) run_->session->drainLog();
}

void SessinfoControl::onConnectedTo(uint64_t runId, const std::string& address) {
  if (run_ && run_->id == runId) {
    address_ = address;
    if (list_) list_->setSessionAddress(address_);
  }
}

void SessinfoControl::onStopDrainTimer(uint64_t runId) {
  if (run_ && run_->id == runId) drainTimer_.stop();
}

void SessinfoControl::onConnectNotice(uint64_t runId, int32_t state) {
  if (destroying_ || !run_ || run_->id != runId) return;
  // Messages queued before the notice are shown before the sinks hear it.
  deliverMessages();
  // A failure stops the timer because the thread has returned. Success records the run so that
  // onSessionEnded fires only for a run whose SessionStarted(0) was fired.
  if (state != ZEL_OK) drainTimer_.stop();
  if (state == ZEL_OK) startedRunId_ = runId;
  sinks_.fire([state](IsessinfoEvents& sink) { sink.SessionStarted(state); });
}

void SessinfoControl::onSessionEnded(uint64_t runId) {
  if (destroying_ || runId != startedRunId_) return;
  startedRunId_ = 0;
  {
    std::lock_guard guard(*lock_);
    countersValid_ = false;
  }
  deliverMessages();
  sinks_.fire([](IsessinfoEvents& sink) { sink.SessionEnded(); });
}

void SessinfoControl::toggleDiagnostics() {
  // The value is one for the whole process and flips between 0 and 0xFF. Without a handle it still
  // flips but is sent nowhere.
  const uint8_t value = diagnosticValue.load() == 0 ? 0xFF : 0;
  diagnosticValue.store(value);
  (void)withHandle(
      [&](ClientHandle handle) {
        return calls_.setClientDiagnostic(handle, kDiagnosticCode, value);
      },
      0);
}

}  // namespace zel::sessinfo
