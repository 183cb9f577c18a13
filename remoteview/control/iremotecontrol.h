// The remote view control: its class, its interface IRemoteControl and its
// events IRemoteControlEvents. The control shows the screen of the agent at
// the address it is given, forwards the keyboard and mouse of its window to
// it, and reports the session's start and end to the sinks connected to it.
//
// Create it by ProgID through the component factory, on the host's
// user-interface thread, where its events are delivered too:
//   auto view = components::create<remoteview::IRemoteControl>(remoteview::kProgId);
// StartSession, StartSessionWRet, StopSession and SetSetting may also be
// called from another thread of the host (a start runs the connect sequence,
// which may wait for the agent's user); the other methods are called on the
// user-interface thread.
#pragma once

#include <cstdint>

#include "platform/components/component.h"

namespace zel::remoteview {

inline constexpr const char* kClassId = "{4EFFB447-BB83-11D2-B152-00C04F72C182}";
inline constexpr const char* kProgId = "Zelscreen.RemoteControl.1";
inline constexpr const char* kVersionIndependentProgId = "Zelscreen.RemoteControl";
inline constexpr const char* kTypeLibraryId = "{4EFFB43A-BB83-11D2-B152-00C04F72C182}";

// Results of the methods besides 0.
inline constexpr int32_t kResultNoAddress = 87;
inline constexpr int32_t kResultSessionExists = 2402;
inline constexpr int32_t kResultNotForThisAgent = 50;  // Ctrl+Alt+Del to an agent of OS type 4
inline constexpr int32_t kResultNoSession = 21;        // StartRecording without a running session
inline constexpr int32_t kResultCannotRecord = 29;     // the recording file cannot be written
// StartSessionWRet's outcomes besides the connect result.
inline constexpr int32_t kStartNoAddress = -16;
inline constexpr int32_t kStartSessionExists = 1;

// The settings of SetSetting and GetSetting; other numbers are accepted and
// ignored.
namespace setting {
inline constexpr uint32_t kSuppressWallpaper = 100;
inline constexpr uint32_t kForce16Colours = 101;
inline constexpr uint32_t kShowStatus = 104;
inline constexpr uint32_t kRemoteWidth = 105;   // GetSetting: remote width + 6
inline constexpr uint32_t kRemoteHeight = 106;  // GetSetting: remote height + 6
inline constexpr uint32_t kHotkey = 107;        // index × 65,536 + key × 256 + modifiers
inline constexpr uint32_t kAutoscroll = 108;
inline constexpr uint32_t kBiosKeyboardStuffing = 109;
inline constexpr uint32_t kEndAgentSessionOnDisconnect = 110;
inline constexpr uint32_t kJpegQuality = 111;
inline constexpr uint32_t kColourDepth = 112;  // 255 full; 6 down to 2 stronger reduction
inline constexpr uint32_t kBlankScreen = 113;
inline constexpr uint32_t kInputLockout = 114;
inline constexpr uint32_t kSyncClipboards = 115;
inline constexpr uint32_t kLockAtSessionEnd = 116;
// How the picture is scaled: 0 fits it into the window keeping its aspect
// ratio, 2, 4, 6, 8 (1:1), 12 or 16 is a scale in eighths; other values are
// 1:1. Kept by the control from session to session.
inline constexpr uint32_t kViewScale = 120;
// 0 turns the full-screen (super-maximized) state off, as the hotkey does
// when it is on; other values are ignored.
inline constexpr uint32_t kSuperMaximized = 121;
}  // namespace setting

class ZEL_COMPONENT_INTERFACE IRemoteControlEvents {
 public:
  static constexpr const char* kInterfaceId = "{C08723F1-E853-11D2-B382-00A0C91AFAA0}";
  // The keyboard is captured (system key combinations go to the agent) or
  // not any more.
  virtual void KeyboardHooked(int32_t bHooked) = 0;
  // 0 connected, else the connect failure (-1 when no handle could be made).
  virtual void SessionStarted(int32_t nConnectState) = 0;
  // Once after every session that started.
  virtual void SessionEnded() = 0;
  // The view asks its host to show it on the whole screen, or not any more.
  virtual void SuperMaximize(int32_t bDoMax) = 0;
  // A recording could not be started or stopped by itself (its disk nearly
  // full, a write failed); the reason is a sentence for the operator.
  virtual void RecordingStopped(const char* bstrReason) = 0;

 protected:
  ~IRemoteControlEvents() = default;
};

class ZEL_COMPONENT_INTERFACE IRemoteControl : public components::IControl {
 public:
  static constexpr const char* kInterfaceId = "{4EFFB446-BB83-11D2-B152-00C04F72C182}";

  // Connects to the address and starts the session; SessionStarted tells the
  // outcome. 0, kResultNoAddress or kResultSessionExists.
  virtual int32_t StartSession() = 0;
  // Stops a session (or a start still connecting). 0.
  virtual int32_t StopSession() = 0;
  virtual int32_t SetSetting(uint32_t dwSetting, int32_t iValue) = 0;
  // Does nothing. 0.
  virtual int32_t GetClientInfo(uint32_t dwType, int32_t* pdwInfo) = 0;
  // The agent's address (at most 80 bytes are kept). 0.
  virtual int32_t SetClientAddress(const char* bstrAddr) = 0;
  // 105/106: the remote screen's width/height + 6 (0 without a session); 110:
  // the stored value; other settings leave *pdwValue unchanged. 0.
  virtual int32_t GetSetting(uint32_t dwSetting, int32_t* pdwValue) = 0;
  // Lets the operator drag the picture with the mouse until the button is
  // released. 0.
  virtual int32_t DragScreen() = 0;
  // As StartSession, with the outcome in *lRet: kStartNoAddress,
  // kStartSessionExists, or the connect result (0 connected). 0.
  virtual int32_t StartSessionWRet(int32_t* lRet) = 0;
  // 0, or kResultNotForThisAgent.
  virtual int32_t SendCtlAltDel() = 0;
  virtual int32_t SendAltTab() = 0;
  virtual int32_t SendCtlEsc() = 0;

  // Connects a sink to the events; the cookie (0 for a null sink)
  // disconnects it. A sink must stay alive until it is disconnected or the
  // control is deleted.
  virtual uint32_t Advise(IRemoteControlEvents* sink) = 0;
  virtual void Unadvise(uint32_t cookie) = 0;

  // Turns the keyboard capture off when it is on and on when it is off, as
  // the capture hotkey does; KeyboardHooked tells the outcome. 0.
  virtual int32_t ToggleKeyboardCapture() = 0;

  // Records the running session into a session recording file
  // (remoteview/recording/recording_format.h: what the agent sends, what the
  // view sends, keyframes of the screen) until StopRecording or the
  // session's end; it stops by itself, with RecordingStopped, when less than
  // nMinFreeMegabytes stay free on the file's disk. 0, kResultNoSession, or
  // kResultCannotRecord (RecordingStopped tells why).
  virtual int32_t StartRecording(const char* bstrFile, int32_t nMinFreeMegabytes) = 0;
  // Closes the recording file. 0.
  virtual int32_t StopRecording() = 0;
};

}  // namespace zel::remoteview
