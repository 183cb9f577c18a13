#include "viewer/remote_view_host.h"

#include <QPalette>

namespace zel::viewer {

RemoteViewHost::RemoteViewHost(QWidget* parent) : QWidget(parent) {
  setObjectName("remoteViewHost");
  setAutoFillBackground(true);
  QPalette shade = palette();
  shade.setColor(QPalette::Window, QColor(64, 64, 64));
  setPalette(shade);
  setFocusPolicy(Qt::StrongFocus);
}

bool RemoteViewHost::start(const std::string& /*address*/, const ViewerSettings& /*settings*/,
                           const HotkeyTable& /*hotkeys*/) {
  std::lock_guard guard(viewLock_);
  return false;
}

void RemoteViewHost::stop() {
  std::lock_guard guard(viewLock_);
}

void RemoteViewHost::sendSetting(uint32_t /*setting*/, uint32_t /*value*/) {
  if (!viewExists()) return;
}

void RemoteViewHost::sendCommand(int /*commandId*/) {
  std::lock_guard guard(viewLock_);
}

}  // namespace zel::viewer
