// The values the control reads itself, under HKLM
// "SOFTWARE\Omrex\Korvane\Remote Control\Viewer", when a session starts
// drawing. Texts are compared without regard to case; numbers are taken only
// from 32-bit number values; missing values take the defaults below.
#pragma once

#include <cstdint>
#include <string_view>

namespace zel::remoteview {

inline constexpr std::string_view kViewerKey = "SOFTWARE\\Omrex\\Korvane\\Remote Control\\Viewer";
inline constexpr std::string_view kMainWindowKey =
    "SOFTWARE\\Omrex\\Korvane\\Remote Control\\Viewer\\Main Window";

struct ViewerRegistry {
  bool biosKeyboardStuffing = false;   // "Keyboard Stuffing Mode" "BIOS"
  bool extendedHerculesCheck = false;  // "Extended Hercules Checking" "ON"
  bool textModeAccelerated = false;    // "DOS Viewing Accelerated Mode" "ON"
  bool audibleSignal = false;          // "Audible Signal" "ON"
  bool force16Colours = false;         // "Force 16 Color Mode" "ON"
  bool suppressWallpaper = false;      // "Suppress Wallpaper" any text, or a non-zero number
  bool hotkeysEnabled = true;          // "Hotkeys Enable" not "OFF"
  uint32_t textCellWidth = 8;          // "Dos Viewing Font Size X"
  uint32_t textCellHeight = 12;        // "Dos Viewing Font Size Y"
  uint32_t clientKeyboardType = 0;     // "Client Keyboard Type" (Japanese code page only)
  uint32_t maxPacketSize = 0;          // "MaxPacketSize"; 0: no limit
  bool superMaximized = false;         // "SuperMaximized" under "\Main Window"
};

// `japaneseCodePage` changes the text cell defaults (6 x 13) and makes the
// keyboard type count.
ViewerRegistry readViewerRegistry(bool japaneseCodePage);

}  // namespace zel::remoteview
