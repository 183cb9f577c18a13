// The frame's full-screen bar: its buttons as the frame's commands.
#include "remoteview/control/iremotecontrol.h"
#include "viewer/command_ids.h"
#include "viewer/full_screen_bar.h"
#include "viewer/main_frame.h"
#include "viewer/remote_view_host.h"
#include "viewer/scale_menu.h"

namespace zel::viewer {

void MainFrame::createFullScreenBar() {
  fullScreenBar_ = new FullScreenBar(scaleMenu_, this);
  connect(fullScreenBar_, &FullScreenBar::leaveClicked, this, [this] {
    // The view turns its full-screen state off and tells the frame; without
    // a view the frame leaves by itself.
    remoteViewHost_->sendSetting(remoteview::setting::kSuperMaximized, 0);
    setFullScreen(false);
  });
  connect(fullScreenBar_, &FullScreenBar::ctrlAltDelClicked, this,
          [this] { onCommand(command::kSendCtrlAltDel, 0); });
  connect(fullScreenBar_, &FullScreenBar::keyboardClicked, this,
          [this] { onCommand(command::kToggleKeyboardCapture, 0); });
  connect(fullScreenBar_, &FullScreenBar::disconnectClicked, this, [this] {
    if (QAction* view = commandAction(command::kRemoteControl); view && view->isChecked()) {
      onCommand(command::kRemoteControl, 0);
    }
    setFullScreen(false);
  });
}

}  // namespace zel::viewer
