// Which tools the frame offers: a tool whose class is not registered is not
// offered, and restricted mode (-L) with tools named keeps only those.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace zel::viewer {

// The class keys that tell whether a tool is installed.
inline constexpr std::string_view kFileTransferFolderClassId =
    "{E8FAF807-ABD4-11D2-B14E-00C04F72C182}";
inline constexpr std::string_view kChatClassId = "{8378B9E6-8E04-11D2-A94A-00C04F72C145}";
inline constexpr std::string_view kRebootClassId = "{DACBF5A1-33C5-11D3-A97E-00C04F72C145}";

struct ToolAvailability {
  bool remoteControl = true;
  bool chat = true;
  bool reboot = true;
  bool fileTransfer = true;
  // The View menu's Remote Execute item and the bar.
  bool remoteExecute = true;
};

// `classKeyOpens` answers whether HKCR "CLSID\{id}" opens; `filesLoaded`
// whether the file-transfer browser library was loaded.
ToolAvailability decideToolAvailability(const std::function<bool(std::string_view)>& classKeyOpens,
                                        bool restrictedMode, uint32_t toolFlags, bool filesLoaded);

}  // namespace zel::viewer
