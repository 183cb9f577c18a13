// The session-information control: its class, its interface Isessinfo and
// its events IsessinfoEvents. The control opens its own channel (4) of a
// session with an agent, shows the session's messages and figures, and
// reports the session's start and end to the sinks connected to it.
//
// Create it by ProgID through the component factory:
//   auto info = components::create<sessinfo::Isessinfo>(sessinfo::kProgId);
// and call it on the thread that created it (the host's user-interface
// thread), where its events are delivered too.
#pragma once

#include <cstdint>

#include "platform/components/component.h"

namespace zel::sessinfo {

inline constexpr const char* kClassId = "{D168EA3D-A5AC-11D2-A94B-00C04F72C145}";
inline constexpr const char* kProgId = "Zelstats.sessinfo.1";
inline constexpr const char* kVersionIndependentProgId = "Zelstats.sessinfo";
inline constexpr const char* kTypeLibraryId = "{03BCC6B3-A4DF-11D2-A94B-00C04F72C145}";

class ZEL_COMPONENT_INTERFACE IsessinfoEvents {
 public:
  static constexpr const char* kInterfaceId = "{CAEDA1A3-2FCC-11D3-809C-00C04F72C145}";
  // 0 after a successful connect, else the failure code of the last address
  // tried.
  virtual void SessionStarted(int32_t nConnectState) = 0;
  // Only after a session that started.
  virtual void SessionEnded() = 0;

 protected:
  ~IsessinfoEvents() = default;
};

// Methods return components::kSuccess unless they say otherwise; the
// properties (BytesSent ... ClientVersion) return 0 without a session.
class ZEL_COMPONENT_INTERFACE Isessinfo : public components::IControl {
 public:
  static constexpr const char* kInterfaceId = "{D168EA3C-A5AC-11D2-A94B-00C04F72C145}";

  // Clears the message list and keeps the address list ("a;b") for the next
  // StartSession. dwType is not used.
  virtual int32_t SetClientAddress(uint32_t dwType, const char* bszAddr) = 0;
  // Stops a running session, then starts a new one on the address list.
  virtual int32_t StartSession() = 0;
  virtual int32_t StopSession() = 0;

  virtual int32_t BytesSent() = 0;
  virtual int32_t PacketsSent() = 0;
  virtual int32_t BytesReceived() = 0;
  virtual int32_t PacketsReceived() = 0;
  virtual int16_t ProxyVersion() = 0;
  virtual int16_t EncryptionType() = 0;
  // The session's age as a time of day ("0:05:12" in the user's format);
  // written into the buffer up to its size, always terminated.
  virtual int32_t ConnectionTime(char* bstrTime, int32_t size) = 0;

  // Writes the message texts, one a line, to the file (created anew). An
  // empty name asks the user for one. kFail when the file cannot be written.
  virtual int32_t SaveSessionMessages(const char* bszFilename) = 0;

  virtual int16_t OSType() = 0;
  virtual int32_t ClientVersion() = 0;
  // The connected address, or the address list when there is no session,
  // written into the caller's buffer up to its size (always terminated).
  virtual int32_t GetClientAddress(char* bstrAddress, int32_t size) = 0;
  virtual int32_t GetViewerRights(int32_t* rights) = 0;
  // The agent's machine name; kInvalidArgument for a null buffer.
  virtual int32_t GetClientDescriptiveName(char* bstrName, int32_t size) = 0;
  // The text of the list's message at `index` (0 the oldest), without its
  // time, written into the caller's buffer up to its size (always
  // terminated); kInvalidArgument for a null buffer or an index past the
  // list. The host reads the messages that explain a failed connect.
  virtual int32_t GetSessionMessage(int32_t index, char* bstrText, int32_t size) = 0;

  // Connects a sink to the events; the cookie (0 for a null sink) disconnects
  // it. A sink must stay alive until it is disconnected or the control is
  // deleted.
  virtual uint32_t Advise(IsessinfoEvents* sink) = 0;
  virtual void Unadvise(uint32_t cookie) = 0;
};

}  // namespace zel::sessinfo
