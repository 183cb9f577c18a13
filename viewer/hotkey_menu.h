// The menu that lists the remote view's hotkeys, each beside its action as a
// menu shows a shortcut ("Full-screen toggle    Ctrl+Alt+M"). The keys are
// the remote view's own (they work while the view has the focus), so the
// items only show them; Options > Hotkey Settings changes them.
#pragma once

#include "viewer/container_settings.h"

class QMenu;

namespace zel::viewer {

// Replaces the menu's items with one per hotkey entry 0 to 5 that has a key.
void fillHotkeyMenu(QMenu& menu, const HotkeyTable& hotkeys);

}  // namespace zel::viewer
