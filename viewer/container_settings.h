// The viewer's values under the Container key (kContainerKey, in HKLM): its
// options (sent to the remote view as numbered settings),
// the view state of its menus, the frame's placement and the hotkey table.
// Read when the frame is made, written when it is destroyed; a value that
// cannot be read takes its default, one that cannot be written is lost.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/registry/status.h"

namespace zel::viewer {

inline constexpr std::string_view kContainerKey =
    "SOFTWARE\\Omrex\\Korvane\\Remote Control\\Container";

// A value read as a number: only when its type has bit 2 set (as a 32-bit
// number's has) and it has at most 4 bytes; otherwise nullopt.
std::optional<uint32_t> readContainerNumber(std::string_view keyPath, std::string_view name);

struct ViewerSettings {
  uint32_t force16Colors = 0;      // 101
  uint32_t suppressWallpaper = 0;  // 100
  uint32_t hotkeysEnable = 1;      // not sent
  uint32_t autoScroll = 1;         // 108
  uint8_t blankClientScreen = 0;   // 113
  uint8_t inputLockout = 0;        // 114
  uint32_t jpegQuality = 0;        // 111
  uint8_t colorDepth = 255;        // 112
  uint32_t syncClipboards = 1;     // 115
  uint8_t endOfSessionLock = 0;    // 116
};

// The remote view's setting numbers.
namespace setting_id {
inline constexpr uint32_t kSuppressWallpaper = 100;
inline constexpr uint32_t kForce16Colors = 101;
inline constexpr uint32_t kHotkey = 107;
inline constexpr uint32_t kAutoScroll = 108;
inline constexpr uint32_t kJpegQuality = 111;
inline constexpr uint32_t kColorDepth = 112;
inline constexpr uint32_t kBlankClientScreen = 113;
inline constexpr uint32_t kInputLockout = 114;
inline constexpr uint32_t kSyncClipboards = 115;
inline constexpr uint32_t kEndOfSessionLock = 116;
// The picture's scale (0 fit to the window, else eighths); per address,
// scale_memory.h.
inline constexpr uint32_t kViewScale = 120;
}  // namespace setting_id

struct ViewState {
  bool sessionInfoVisible = true;
  bool toolbarVisible = true;
  bool executeVisible = true;
  bool showKeyboardButtons = false;
};

// Show states of the frame.
inline constexpr uint32_t kShowNormal = 1;
inline constexpr uint32_t kShowMaximized = 3;
inline constexpr uint32_t kShowMinimized = 6;

struct FramePlacement {
  // Edges as screen coordinates ("width" and "height" hold the right and
  // bottom edges); absent: the window system places and sizes the frame.
  std::optional<std::array<int32_t, 4>> rectangle;  // left, top, right, bottom
  uint32_t showState = kShowNormal;
};

struct Hotkey {
  uint8_t keyCode = 0;
  uint8_t modifiers = 0;  // bit 0 Shift, 1 Ctrl, 2 Alt, 3 extended
};
using HotkeyTable = std::array<Hotkey, 7>;

ViewerSettings loadViewerSettings();
ViewState loadViewState();
// `desktopRight` and `desktopBottom` bound the saved left and top edges.
FramePlacement loadFramePlacement(int32_t desktopRight, int32_t desktopBottom);
HotkeyTable loadHotkeys();
// Writes the six named entries under "HOTKEYS" (entry 6 has no name).
registry::Status saveHotkeys(const HotkeyTable& hotkeys);
// The setting 107 value of one hotkey entry.
uint32_t hotkeySetting(size_t index, const Hotkey& hotkey);

// Writes the settings, then the view state, then the placement, in one write
// of the hive. The rectangle is written only for a normal show state, and a
// minimised one is written as normal. Edges left of or above the desktop's
// origin are written as 0, never as a negative number's 32-bit form.
registry::Status saveViewerState(const ViewerSettings& settings, const ViewState& view,
                                 const FramePlacement& placement);

}  // namespace zel::viewer
