// The frame's View > Scale menu.
#include "viewer/main_frame.h"
#include "viewer/remote_view_host.h"
#include "viewer/scale_memory.h"
#include "viewer/scale_menu.h"
#include "viewer/settings_warning.h"

namespace zel::viewer {

void MainFrame::createScaleMenu(QMenu* view) {
  scaleMenu_ = new ScaleMenu(view);
  view->addSeparator();
  view->addMenu(scaleMenu_);
  connect(scaleMenu_, &QMenu::aboutToShow, this,
          [this] { scaleMenu_->setMode(loadScaleMode(currentAddress_)); });
  connect(scaleMenu_, &ScaleMenu::modeChosen, this, [this](uint32_t mode) {
    if (!currentAddress_.empty() && saveScaleMode(currentAddress_, mode) != registry::Status::kOk) {
      warnSettingsNotSaved(this);
    }
    remoteViewHost_->sendSetting(setting_id::kViewScale, mode);
  });
}

}  // namespace zel::viewer
