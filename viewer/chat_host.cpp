#include "viewer/chat_host.h"

#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QWidget>

#include "viewer/dock_pane.h"
#include "viewer/tool_focus.h"

namespace zel::viewer {

ChatHost::ChatHost(QMainWindow& frame, QAction& action, QString title)
    : QObject(&frame), frame_(frame), action_(action), title_(std::move(title)) {}

ChatHost::~ChatHost() {
  // The frame saves the pane's place before it goes; here only the control
  // (and its widget) is released.
  if (pane_ && pane_->widget() != nullptr) pane_->widget()->setParent(nullptr);
  control_.reset();
}

bool ChatHost::create() {
  control_ = components::create<chat::Ichattr>(kChatProgId);
  QWidget* widget = control_ ? control_->widget() : nullptr;
  if (widget == nullptr) {
    // A control that cannot be made is simply absent.
    control_.reset();
    return false;
  }
  auto* pane = new QDockWidget(title_, &frame_);
  pane->setObjectName(kChatPaneName);
  pane->setProperty("childId", kChatPaneId);
  pane->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                    QDockWidget::DockWidgetFloatable);
  pane->setWidget(widget);
  pane_ = pane;
  placement_ = placeDockPane(frame_, *pane, kChatPaneName, dock_site::kLeft);
  connect(pane, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    if (!visible) paneHidden();
  });
  return true;
}

void ChatHost::paneHidden() {
  // The operator closed the pane's window (not the frame minimised, nor the
  // frame hiding it): the chat stops as if the command had been given.
  if (hiding_ || !pane_ || !pane_->isHidden() || !action_.isChecked()) return;
  if (frame_.isMinimized() || !frame_.isVisible()) return;
  if (control_) control_->StopSession();
  action_.setChecked(false);
}

void ChatHost::toggle(const std::string& address) {
  if (!pane_) {
    if (!create()) return;
    pane_->show();
    action_.setChecked(true);
    control_->SetClientAddress(0, address.c_str());
    control_->StartSession();
    pane_->setWindowTitle(title_);
    return;
  }
  if (!pane_->isHidden()) {
    control_->StopSession();
    hiding_ = true;
    pane_->hide();
    hiding_ = false;
    action_.setChecked(false);
    pane_->setWindowTitle(title_);
  } else {
    pane_->show();
    control_->StartSession();
    action_.setChecked(true);
  }
}

void ChatHost::changeAddress(const std::string& address) {
  if (!control_) return;
  control_->StopSession();
  control_->SetClientAddress(0, address.c_str());
  if (pane_ && !pane_->isHidden()) control_->StartSession();
}

bool ChatHost::focus() {
  if (!pane_ || pane_->isHidden() || !control_) return false;
  pane_->raise();
  focusTool(*control_->widget());
  return true;
}

void ChatHost::stop() {
  if (control_) control_->StopSession();
}

void ChatHost::saveAndRelease() {
  if (!pane_ || !control_) return;
  saveDockPane(frame_, *pane_, kChatPaneName, placement_);
  // The widget belongs to the control, which deletes it.
  if (QWidget* hosted = pane_->widget()) hosted->setParent(nullptr);
  pane_->setWidget(nullptr);
  control_.reset();
}

}  // namespace zel::viewer
