// The chat control: its class, its interface Ichattr and its events
// IchattrEvents. The control opens its own channel (1) of a session with an
// agent and lets the operator exchange typed text with the agent's user.
//
// Create it by ProgID through the component factory:
//   auto chat = components::create<chat::Ichattr>(chat::kProgId);
// and call it on the thread that created it (the host's user-interface
// thread), where its events are delivered too.
#pragma once

#include <cstdint>

#include "platform/components/component.h"

namespace zel::chat {

inline constexpr const char* kClassId = "{8378B9E6-8E04-11D2-A94A-00C04F72C145}";
inline constexpr const char* kProgId = "Chat.chat.1";
inline constexpr const char* kVersionIndependentProgId = "Chatt.chat";
inline constexpr const char* kTypeLibraryId = "{8378B9D9-8E04-11D2-A94A-00C04F72C145}";

// Results of StartSession besides success.
inline constexpr int32_t kNoAddress = 87;
inline constexpr int32_t kPreviousSessionBusy = 80;
// SessionStarted's state when the agent did not accept in time.
inline constexpr int32_t kNotAccepted = -1;

class ZEL_COMPONENT_INTERFACE IchattrEvents {
 public:
  static constexpr const char* kInterfaceId = "{8378B9E7-8E04-11D2-A94A-00C04F72C145}";
  // 0 when the agent accepted the chat, the transport's failure code when the
  // channel did not connect, kNotAccepted when no acceptance came in time.
  virtual void SessionStarted(int32_t nConnectState) = 0;
  // A session that connected is over.
  virtual void SessionEnded() = 0;

 protected:
  ~IchattrEvents() = default;
};

class ZEL_COMPONENT_INTERFACE Ichattr : public components::IControl {
 public:
  static constexpr const char* kInterfaceId = "{8378B9E5-8E04-11D2-A94A-00C04F72C145}";

  // Keeps a copy of the address for the next StartSession; dwType is not
  // used. components::kSuccess.
  virtual int32_t SetClientAddress(uint32_t dwType, const char* bszAddr) = 0;
  // Does nothing; *pdwRights is left as it was.
  virtual int32_t VerifyClient(int32_t* pdwRights) = 0;
  // Ends a running session, then starts a new one: 0, kNoAddress without an
  // address, kPreviousSessionBusy when the previous session did not end
  // within 5 s.
  virtual int32_t StartSession() = 0;
  // Sends the end message and waits up to 5 s for the session to end.
  virtual int32_t StopSession() = 0;
  // Once the agent has accepted this session (waited for up to 5 s), the
  // agent machine's name in the buffer of dwLength bytes (always
  // terminated); otherwise the buffer is left as it was.
  virtual int32_t GetClientComputerName(char* lpszComputerName, uint32_t dwLength) = 0;

  // Connects a sink to the events; the cookie (0 for a null sink) disconnects
  // it. A sink must stay alive until it is disconnected or the control is
  // deleted.
  virtual uint32_t Advise(IchattrEvents* sink) = 0;
  virtual void Unadvise(uint32_t cookie) = 0;
};

}  // namespace zel::chat
