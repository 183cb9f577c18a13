#include "remoteview/session/view_texts.h"

namespace zel::remoteview {

std::string_view viewText(uint32_t number) {
  switch (number) {
    case kTextTransitioning:
      return "Transitioning between hardware and software agents...";
    case kTextRefreshing:
      return "Refreshing Screen...";
    case kTextRefreshingAll:
      return "Refreshing Screen And Data...";
    case kTextCaption:
      return "Remote Control";
    case kTextTitle:
      return "Remote Control - %s";
    case kTextNoThread:
      return "Unable to create a necessary thread.";
    case kTextNotConnected:
      return "The viewer is not connected to a client.";
    case kTextNeedAddress:
      return "A client address must be set before a session can be started.  Please enter an "
             "address.";
    case kTextStopping:
      return "Stopping Remote Control session...";
    case kTextInactivityEnd:
      return "The Remote Control session was terminated due to inactivity in the viewer window.";
    case kTextHotkeysEnabled:
      return "Hotkeys: ENABLED";
    case kTextHotkeysDisabled:
      return "Hotkeys: DISABLED";
    case kTextNoCtrlAltDel:
      return "Ctrl+Alt+Del will not be sent to Win9x client.";
    case kTextQuit:
      return "Quit remote controlling %s.";
    case kTextKeyboardFilter:
      return "Initializing keyboard filter.";
    case kTextUnsupportedVideoMode:
      return "The computer you are remote controlling is in an unsupported video mode.";
    case kTextTextModeLost:
      return "The remote computer switched to a text screen, but it does not answer the requests "
             "for that screen.  The Remote Control session was ended.";
    default:
      return {};
  }
}

}  // namespace zel::remoteview
