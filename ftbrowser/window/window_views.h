// Small rules of the window's views: the four view modes, which items can
// be run, and the connection facts the menus ask about.
#pragma once

#include <string>

#include "ftbrowser/window/item_id.h"

class QListView;

namespace zel::ftbrowser::window {

// Large icons, small icons or list (the details mode has its own view).
void applyViewMode(QListView* view, int command);
// A file that can be run: on Unix-like and Mac agents one whose executable
// flag is set; elsewhere one whose extension starts with ".exe", ".bat" or
// ".com" (without regard to case).
bool canRun(const RemoteItem& item);
// Run... is offered: the connection's viewer rights allow running programs
// and, for a selected file, the file can be run.
bool runAllowed(const RemoteItem& target);
// The connection to `address` was made by the window on its own.
bool standaloneConnection(const std::string& address);

}  // namespace zel::ftbrowser::window
