// The chat control: the Ichattr object, its chat window and its sessions.
//
// What a session thread has to say reaches the control as a queued call on
// the control's thread (the thread that created it), where the window
// changes and the events are fired. A session that does not end within 5 s
// of being stopped is kept aside and joined when the control is deleted, so
// that no thread outlives the control.
#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "chat/chat_session.h"
#include "chat/chat_window.h"
#include "chat/ichattr.h"
#include "platform/components/event_sinks.h"
#include "platform/components/session_runs.h"

namespace zel::chat {

class ChatControl final : public QObject, public Ichattr {
  Q_OBJECT

 public:
  // `acceptanceTime`: how long a session waits for the agent to accept.
  explicit ChatControl(std::chrono::milliseconds acceptanceTime = kAcceptanceTime);
  ~ChatControl() override;

  QWidget* widget() override;
  int32_t SetClientAddress(uint32_t dwType, const char* bszAddr) override;
  int32_t VerifyClient(int32_t* pdwRights) override;
  int32_t StartSession() override;
  int32_t StopSession() override;
  int32_t GetClientComputerName(char* lpszComputerName, uint32_t dwLength) override;
  uint32_t Advise(IchattrEvents* sink) override;
  void Unadvise(uint32_t cookie) override;

  ChatWindow* window() const { return window_.data(); }

  static constexpr std::chrono::milliseconds kAcceptanceTime{10000};
  static constexpr std::chrono::milliseconds kStopWait{5000};
  // Addresses longer than this are refused as no address.
  static constexpr size_t kAddressLimit = 1024;

 private:
  class SessionPort;

  bool running() const;
  bool current(uint64_t runId) const { return runs_.isCurrent(runId); }

  // Run on the control's thread for the session `runId`.
  void onConnectFailed(uint64_t runId, int32_t code);
  void onOtherAgent(uint64_t runId);
  void onAccepted(uint64_t runId);
  void onAcceptanceTimedOut(uint64_t runId);
  void onText(uint64_t runId, const std::string& text);
  void onEnded(uint64_t runId);

  const std::chrono::milliseconds acceptanceTime_;
  std::string address_;
  QPointer<ChatWindow> window_;
  bool sessionStarted_ = false;  // StartSession has made a session
  bool destroying_ = false;
  components::EventSinks<IchattrEvents> sinks_;
  // Last, so that the sessions end before anything they report to goes.
  components::SessionRuns<ChatSession, SessionPort> runs_;
};

}  // namespace zel::chat
