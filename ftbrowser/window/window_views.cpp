/*
 * Shapes a QListView for the chosen icon or list mode and decides whether an item can be run.
 * Whether Run is offered depends on the viewer rights of the address's open connection, read under
 * the connection's channel lock. Without an open connection, or without a channel, runAllowed says
 * no.
 */
#include "ftbrowser/window/window_views.h"

#include <strings.h>

#include <mutex>
#include <shared_mutex>

#include <QListView>

#include "ftbrowser/window/window_commands.h"
#include "ftbrowser/window/window_connection.h"

namespace zel::ftbrowser::window {

namespace {

// The viewer-rights bit that runAllowed requires before it considers the item at all.
constexpr int32_t kRightExecute = 0x80;

}  // namespace

void applyViewMode(QListView* view, int number) {
  switch (number) {
    case command::kLargeIcons:
      view->setViewMode(QListView::IconMode);
      view->setIconSize(QSize(32, 32));
      view->setGridSize(QSize(96, 72));
      view->setWordWrap(true);
      break;
    case command::kSmallIcons:
      view->setViewMode(QListView::IconMode);
      view->setIconSize(QSize(16, 16));
      view->setGridSize(QSize(160, 24));
      view->setWordWrap(false);
      break;
    case command::kList:
      view->setViewMode(QListView::ListMode);
      view->setFlow(QListView::TopToBottom);
      view->setWrapping(true);
      view->setIconSize(QSize(16, 16));
      // An empty grid size clears the grid set by the icon modes, so the list lays out by item
      // size.
      view->setGridSize(QSize());
      break;
    // An unknown number leaves the view untouched, including its movement and resize mode.
    default:
      return;
  }
  view->setMovement(QListView::Static);
  view->setResizeMode(QListView::Adjust);
}

bool canRun(const RemoteItem& item) {
  if (item.kind != ItemKind::File) return false;
  // A nonzero ostype goes by the agent's executable flag alone.
  if (item.ostype != 0) return item.executable != 0;
  const size_t dot = item.name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string extension = item.name.substr(dot);
  for (const char* known : {".exe", ".bat", ".com"}) {
    // Only the first four characters are compared: ".EXE" and ".Exec" both match ".exe", while
    // ".ex" fails at the terminator.
    if (strncasecmp(extension.c_str(), known, 4) == 0) return true;
  }
  return false;
}

bool runAllowed(const RemoteItem& target) {
  if (target.address.empty()) return false;
  ConnectionRef connection = openConnection(target.address);
  if (!connection) return false;
  int32_t rights = 0;
  {
    // The shared lock is held only while the channel is checked and its rights are read.
    std::shared_lock<std::shared_mutex> hold(connection->channelLock());
    if (connection->channel() == nullptr) return false;
    rights = GetViewerRights(connection->channel());
  }
  if ((rights & kRightExecute) == 0) return false;
  // A target that is not a file needs only the execute right.
  return target.kind != ItemKind::File || canRun(target);
}

bool standaloneConnection(const std::string& address) {
  ConnectionRef connection = openConnection(address);
  return connection && connection->standalone();
}

}  // namespace zel::ftbrowser::window
