// What the command line asks of a viewer run, kept by the frame for its
// whole life.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zel::viewer {

// The tools a run starts by itself once connected (Remote Execute only keeps
// its bar in restricted mode).
namespace tool_flag {
inline constexpr uint32_t kRemoteControl = 0x01;
inline constexpr uint32_t kChat = 0x02;
inline constexpr uint32_t kReboot = 0x04;
inline constexpr uint32_t kFileTransfer = 0x08;
inline constexpr uint32_t kRemoteExecute = 0x20;
}  // namespace tool_flag

// The delayed start of -T.
struct StartTime {
  bool waits = false;    // false: "H:M" could not be read or formed
  int hour = 0;          // 0..23, P already added
  int minute = 0;        // 0..59
  std::string textForm;  // the value up to a blank or quote, ':' as '_' (39 at most)
};

struct StartupOptions {
  std::vector<std::string> addresses;  // each at most 255 bytes, in command-line order
  uint32_t toolFlags = 0;
  bool restrictedMode = false;
  bool addressBoxShown = true;
  std::string saveLogPath;                   // at most 555 bytes
  std::optional<std::string> batchFileList;  // begins with "File List"
  std::optional<StartTime> startTime;
  // The core server name of -S, written to the registry before the frame is
  // made.
  std::optional<std::string> coreServer;
};

}  // namespace zel::viewer
