// The command numbers of the remote files window's menus.
#pragma once

namespace zel::ftbrowser::window::command {
// Compared with the `command` given to RemoteFilesWindow::runCommand and commandEnabled, so each
// value must stay distinct from the others.
inline constexpr int kSettings = 18;
inline constexpr int kConnect = 19;
inline constexpr int kDisconnect = 22;
inline constexpr int kRename = 30;
inline constexpr int kDelete = 28689;
inline constexpr int kProperties = 28691;
inline constexpr int kCopy = 28697;
inline constexpr int kPaste = 28698;
// The four view-mode commands, kLargeIcons to kDetails, are consecutive numbers, one per view mode
// of the window.
inline constexpr int kLargeIcons = 28713;
inline constexpr int kSmallIcons = 28714;
inline constexpr int kList = 28715;
inline constexpr int kDetails = 28716;
inline constexpr int kNewFolder = 40091;
inline constexpr int kCopyHere = 40096;
inline constexpr int kCancelDrop = 40097;
inline constexpr int kRun = 40098;
inline constexpr int kSelectAll = 40200;
inline constexpr int kRefresh = 40201;
inline constexpr int kUp = 40202;
}  // namespace zel::ftbrowser::window::command
