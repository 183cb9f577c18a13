#include "viewer/reboot_host.h"

#include <QWidget>

#include "viewer/tool_focus.h"

namespace zel::viewer {

RebootHost::RebootHost(QWidget& frame) : QObject(&frame), frame_(frame) {}

RebootHost::~RebootHost() {
  destroy();
}

void RebootHost::destroy() {
  if (!control_) return;
  control_->StopSession();
  if (asking_) {
    // The ended session closes the dialog; the control goes once RebootNow
    // has returned.
    destroyPending_ = true;
    return;
  }
  control_.reset();
}

void RebootHost::request(const std::string& address) {
  if (asking_) return;  // one dialog at a time
  destroy();
  control_ = components::create<reboot::Izelreboot>(kRebootProgId);
  if (!control_) return;
  if (QWidget* widget = control_->widget()) {
    widget->setParent(&frame_);
    widget->setGeometry(0, 0, 0, 0);
  }
  control_->SetClientAddress(address.c_str());
  control_->StartSession();
  asking_ = true;
  control_->RebootNow(1);
  asking_ = false;
  if (destroyPending_) {
    destroyPending_ = false;
    control_.reset();
  }
}

bool RebootHost::focus() {
  if (!control_ || control_->widget() == nullptr) return false;
  focusTool(*control_->widget());
  return true;
}

}  // namespace zel::viewer
