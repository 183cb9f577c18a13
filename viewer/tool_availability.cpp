#include "viewer/tool_availability.h"

#include "viewer/startup_options.h"

namespace zel::viewer {

ToolAvailability decideToolAvailability(const std::function<bool(std::string_view)>& classKeyOpens,
                                        bool restrictedMode, uint32_t toolFlags, bool filesLoaded) {
  ToolAvailability a;
  a.fileTransfer = classKeyOpens(kFileTransferFolderClassId);
  a.chat = classKeyOpens(kChatClassId);
  a.reboot = classKeyOpens(kRebootClassId);
  if (restrictedMode && toolFlags != 0) {
    a.fileTransfer = a.fileTransfer && (toolFlags & tool_flag::kFileTransfer) != 0;
    a.chat = a.chat && (toolFlags & tool_flag::kChat) != 0;
    a.reboot = a.reboot && (toolFlags & tool_flag::kReboot) != 0;
    a.remoteControl = (toolFlags & tool_flag::kRemoteControl) != 0;
    a.remoteExecute = (toolFlags & tool_flag::kRemoteExecute) != 0;
  }
  if (!filesLoaded) a.remoteExecute = false;
  return a;
}

}  // namespace zel::viewer
