// Where a docking pane ("Session Info", "Chat") or the toolbar was when it
// was last destroyed: values in a subkey of the Container key named after the
// pane, read and checked when it is made again.
#pragma once

#include <cstdint>
#include <string_view>

namespace zel::viewer {

// Dock site ids as stored.
namespace dock_site {
inline constexpr uint32_t kTop = 59419;
inline constexpr uint32_t kLeft = 59420;
inline constexpr uint32_t kRight = 59421;
inline constexpr uint32_t kBottom = 59422;
}  // namespace dock_site

struct Size {
  int32_t width = 0;
  int32_t height = 0;
};

struct PanePlacement {
  bool docked = true;
  int32_t x = 0;  // floating window position
  int32_t y = 0;
  uint32_t dockSite = dock_site::kBottom;
  Size dockedSize;
  Size floatingSize;
};

// Reads the pane's subkey, checked against the desktop and the frame's
// client area: without the key the pane is docked at `defaultSite` with a
// quarter of the client size; a floating position off the desktop becomes 0;
// a floating size below 1 or larger than the desktop a quarter of it; a
// docked size below 1 or larger than the client area a quarter of that; an
// unknown dock site the default one.
PanePlacement loadPanePlacement(std::string_view paneName, uint32_t defaultSite, Size desktop,
                                Size frameClient);
void savePanePlacement(std::string_view paneName, const PanePlacement& placement);

// The toolbar's own values ("Toolbar Dock State", "Toolbar x", "Toolbar y").
struct ToolbarPlacement {
  bool docked = true;
  int32_t x = 0;
  int32_t y = 0;
};
ToolbarPlacement loadToolbarPlacement(Size desktop);
void saveToolbarPlacement(const ToolbarPlacement& placement);

}  // namespace zel::viewer
