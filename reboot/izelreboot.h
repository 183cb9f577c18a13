// The reboot control: its class, its interface Izelreboot and its events
// ZelrestartEvents. The control opens its own channel (2) of a session with
// an agent, asks the operator for a time-out and a message for the remote
// user, sends the agent the reboot request and logs the answer in the
// session's messages.
//
// Create it by ProgID through the component factory:
//   auto reboot = components::create<reboot::Izelreboot>(reboot::kProgId);
// and call it on the thread that created it (the host's user-interface
// thread), where its events are delivered too.
#pragma once

#include <cstdint>

#include "platform/components/component.h"

namespace zel::reboot {

inline constexpr const char* kClassId = "{DACBF5A1-33C5-11D3-A97E-00C04F72C145}";
inline constexpr const char* kProgId = "Zelrestart.zelreboot.1";
inline constexpr const char* kVersionIndependentProgId = "Zelrestart.zelreboot";
inline constexpr const char* kTypeLibraryId = "{DACBF594-33C5-11D3-A97E-00C04F72C145}";

// Results besides success.
inline constexpr int32_t kNoAddress = 87;
inline constexpr int32_t kPreviousSessionBusy = 80;
inline constexpr int32_t kCancelled = 1223;

class ZEL_COMPONENT_INTERFACE ZelrestartEvents {
 public:
  static constexpr const char* kInterfaceId = "{D02069B6-38AF-11D3-A980-00C04F72C145}";
  // 0 when the channel connected, else the transport's connect code.
  virtual void SessionStarted(int32_t nConnectState) = 0;
  // A session that connected is over.
  virtual void SessionEnded() = 0;

 protected:
  ~ZelrestartEvents() = default;
};

class ZEL_COMPONENT_INTERFACE Izelreboot : public components::IControl {
 public:
  static constexpr const char* kInterfaceId = "{DACBF5A0-33C5-11D3-A97E-00C04F72C145}";

  // Keeps the address (at most 255 bytes; a longer one is refused and leaves
  // no address) for the next StartSession. components::kSuccess, or
  // components::kInvalidArgument for a refused address.
  virtual int32_t SetClientAddress(const char* bszAddr) = 0;
  // 0 when a session thread was started; kNoAddress without an address;
  // kPreviousSessionBusy when the previous session did not end within 5 s.
  virtual int32_t StartSession() = 0;
  // With allowUI, asks the operator in the dialog "Reboot the Remote
  // Computer" (kCancelled when cancelled: the session then ends); then sends
  // the request when the channel is open. 0 otherwise.
  virtual int32_t RebootNow(int32_t allowUI) = 0;
  // Ends the session. 0.
  virtual int32_t StopSession() = 0;

  virtual uint32_t Advise(ZelrestartEvents* sink) = 0;
  virtual void Unadvise(uint32_t cookie) = 0;
};

}  // namespace zel::reboot
