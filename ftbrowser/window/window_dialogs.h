// The window's dialogs: run, connect, settings, the property sheets, and
// the delete and rename confirmations.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ftbrowser/window/item_id.h"

class QWidget;

namespace zel::ftbrowser::window {

// The run dialog for the machine at `address`, with `command` as the
// initial command line; one per machine (a second request raises it).
void showRunDialog(QWidget* owner, const std::string& address, const std::string& command);
// The connect dialog; the address to connect to, or nullopt when cancelled.
std::optional<std::string> showConnectDialog(QWidget* owner);
// The settings; true when they were applied.
bool showSettingsDialog(QWidget* owner);
// The property sheet of an item (shown, not waited for).
void showProperties(QWidget* owner, const RemoteItem& item);

// Asks before deleting `items`; true for Yes.
bool confirmDelete(QWidget* owner, const std::vector<RemoteItem>& items);
// Asks before renaming `item` to `name` (first about a changed file
// extension); true for Yes.
bool confirmRename(QWidget* owner, const RemoteItem& item, const std::string& name);

// The most characters a name edited in place may have: 258 for a file,
// 246 for a folder, less the length of the shown folder's path; 0 when it
// leaves no room.
int nameEditLimit(const RemoteItem& item, const std::string& shownPath);

}  // namespace zel::ftbrowser::window
