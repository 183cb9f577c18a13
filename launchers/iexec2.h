// The launcher object: its class and its interface IExec2. A script or a
// program creates it to open the viewer on an agent:
//
//   auto exec = components::create<launchers::IExec2>(launchers::kProgId);
//   if (exec) exec->RemoteIP("10.1.2.3");
//
// The object has no state of its own and may be called from any thread; the
// error box needs the thread of the process's widget application, if any.
#pragma once

#include <cstdint>

#include "platform/components/component.h"

namespace zel::launchers {

inline constexpr const char* kClassId = "{5C639F55-B0C0-4E69-BDB8-49066AEDB442}";
inline constexpr const char* kClassName = "Exec2 Class";
inline constexpr const char* kProgId = "Zellaunch.Exec2.1";
inline constexpr const char* kVersionIndependentProgId = "Zellaunch.Exec2";
inline constexpr const char* kTypeLibraryId = "{DE8E4D2A-9FFA-408A-9FF5-41FCE2B2932E}";
inline constexpr const char* kTypeLibraryName = "ZELLAUNCHLib";

inline constexpr int32_t kNotImplemented = static_cast<int32_t>(0x80004001u);

class ZEL_COMPONENT_INTERFACE IExec2 {
 public:
  static constexpr const char* kInterfaceId = "{C25DD3D2-AEF1-41B6-8991-EEBA13340DF7}";
  virtual ~IExec2() = default;

  // kNotImplemented; nothing else.
  virtual int32_t ExecuteApp(const char* bstrApp) = 0;
  // Starts the viewer with the remote-control tool on the address:
  // components::kSuccess once it runs; components::kFail (after the error box
  // with text 106) when it could not be started; components::kInvalidArgument
  // (after an error box that says why) for a null text or one that is not an
  // agent address (launch_address.h), and then nothing is started.
  virtual int32_t RemoteIP(const char* bstrAddress) = 0;
  // The same as RemoteIP, called through this interface.
  virtual int32_t RemoteIPX(const char* bstrAddress) = 0;
  // components::kSuccess; nothing else.
  virtual int32_t RemoteName(const char* bstrName) = 0;
};

}  // namespace zel::launchers
