// The settings a session reads when it starts drawing: what the control was
// told (SetSetting) and what the registry holds. The control fills them in.
#pragma once

#include <cstdint>
#include <string>

namespace zel::remoteview {

struct SessionSettings {
  bool force16 = false;
  bool suppressWallpaper = false;
  uint8_t colourDepth = 255;  // 255 full; 6 down to 2 stronger reduction
  uint8_t jpegQuality = 0;
  uint8_t lockout = 0;
  uint8_t blankScreen = 0;
  uint32_t maxPacketSize = 0;          // registry "MaxPacketSize"; 0: no limit
  bool superMaximizedSetting = false;  // registry "SuperMaximized" under "\Main Window"
  uint8_t lockAtEnd = 0;               // sent to agents of version 2096 or later
  // The longest receive wait of one loop cycle; gathered input and a stop
  // end it sooner.
  int32_t receiveTimeoutMs = 50;
  // The notice's display time once the settings are read.
  uint32_t noticeDisplayMs = 2500;
  // Text screens: the cell size asked of the terminal font ("Dos Viewing
  // Font Size X/Y"), BIOS keyboard stuffing for text-mode agents (setting
  // 109 or "Keyboard Stuffing Mode"), and how long a text-mode exchange may
  // go without a usable reply before the session ends.
  uint32_t textCellWidth = 8;
  uint32_t textCellHeight = 12;
  bool biosKeyboardStuffing = false;
  uint32_t textModeSilenceMs = 30000;
  // Names announced in the session parameters; empty: this machine's.
  std::string computerName;
  std::string userName;
};

}  // namespace zel::remoteview
