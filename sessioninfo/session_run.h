// One run of the control's session thread, from StartSession to its end:
// tries each address of the list on channel 4 until one connects, then
// drains the session's message log and receives on the channel until it is
// stopped or the connection is lost.
//
// The thread never touches the control's window: everything it has to say
// goes to a RunListener, which only queues it for the window's thread. The
// run's channel handle is shared with the control's methods under the
// control's lock (open, close, log reads, cancel, getters).
//
// The run is shared by its owner and its thread, and so are the lock and the
// listener: an owner that stops waiting for the thread lets go of its share,
// and the thread ends later on what it holds itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sessioninfo/link_calls.h"
#include "sessioninfo/message_entry.h"

namespace zel::sessinfo {

// Called on the session thread (addMessage also on the window's thread).
class RunListener {
 public:
  virtual void addMessage(MessageEntry entry) = 0;
  // The address that connected, to be kept as the control's address.
  virtual void connectedTo(std::string address) = 0;
  // The connect notice: 0 connected, else the failure code of the last item.
  virtual void connectNotice(int32_t state) = 0;
  // The thread drains the log itself from now on.
  virtual void stopDrainTimer() = 0;
  // The handle of a run that connected has been closed.
  virtual void sessionEnded() = 0;

 protected:
  ~RunListener() = default;
};

class SessionRun : public std::enable_shared_from_this<SessionRun> {
 public:
  // The address list is cut to 256 characters. `owner` is the window that
  // owns the connect's dialogs (credentials, the permission wait).
  SessionRun(const LinkCalls& calls, std::shared_ptr<std::mutex> controlLock,
             std::string addressList, std::shared_ptr<RunListener> listener, ZelWindow owner);
  // Runs when neither the owner nor the thread holds the run any more: the
  // thread is done with it.
  ~SessionRun();
  SessionRun(const SessionRun&) = delete;
  SessionRun& operator=(const SessionRun&) = delete;

  // Starts the thread, which holds the run until it ends. Made by make_shared.
  void start();
  // Sets the stop flag and event and cancels what the handle waits for.
  void requestStop();
  bool stopRequested() const;
  // True when the thread has ended within the time.
  bool waitEnded(std::chrono::milliseconds timeout);

  // The run's handle; read it only with the control's lock held.
  ClientHandle handleLocked() const { return handle_; }
  // Reads the log into the listener, under the control's lock, until it is
  // empty. Any thread.
  void drainLog();

  // Time a failed connect waits before its handle is closed, so that the
  // drain timer shows the transport's messages about it.
  static constexpr std::chrono::milliseconds kFailedConnectPause{1000};
  // How long the receive loop waits on the stop event between receives.
  static constexpr std::chrono::milliseconds kStopPoll{250};
  static constexpr int32_t kReceiveTimeoutMs = 500;
  static constexpr int32_t kStoppedDuringOpen = -19;

 private:
  void main();
  // Opens and connects one item; true when it connected.
  bool tryItem(const std::string& item, int32_t& lastCode);
  void closeHandle();
  // Waits for the stop event; true when it was set.
  bool waitForStop(std::chrono::milliseconds timeout);
  void receiveUntilStopped();

  const LinkCalls calls_;
  const std::shared_ptr<std::mutex> controlLock_;
  const std::string addressList_;
  const ZelWindow owner_;
  const std::shared_ptr<RunListener> listener_;

  ClientHandle handle_ = nullptr;  // guarded by controlLock_
  uint32_t abortEvent_ = 0;        // ends a wait inside GetClientHandleEx

  mutable std::mutex stateLock_;
  std::condition_variable stateChanged_;
  bool stop_ = false;
  bool ended_ = false;
  std::thread thread_;
};

}  // namespace zel::sessinfo
