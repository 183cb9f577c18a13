// The frame's side of the remote execute bar: building it with the frame,
// View > Remote Execute, and the Tab between the two boxes of the toolbar.
#include "viewer/main_frame.h"

#include <QAction>

#include "sessioninfo/isessinfo.h"
#include "viewer/address_box.h"
#include "viewer/command_ids.h"
#include "viewer/remote_execute_bar.h"
#include "viewer/session_info_pane.h"

namespace zel::viewer {

void MainFrame::createExecuteBar() {
  executeBar_ = new RemoteExecuteBar(toolbar_, this, files_.remoteExecute(),
                                     [this] { return currentAddress_; });
  connect(executeBar_, &RemoteExecuteBar::tabPressed, this, [this] { addressBox_->setFocus(); });
  connect(addressBox_, &AddressBox::tabPressed, this, [this] {
    if (executeBar_->present()) executeBar_->box()->setFocus();
  });
  // Remote Execute named on the command line asks for the bar too.
  const bool asked = (options_.toolFlags & tool_flag::kRemoteExecute) != 0;
  if (viewState_.executeVisible || asked) executeBar_->build();
  actions_.at(command::kRemoteExecuteView)->setChecked(executeBar_->present());
}

void MainFrame::toggleExecuteBar() {
  if (executeBar_->present()) {
    executeBar_->remove();
  } else {
    executeBar_->build();
    // Added while connected: the agent's version alone decides.
    sessinfo::Isessinfo* info = sessionInfoPane_ != nullptr ? sessionInfoPane_->control() : nullptr;
    if (connected() && info != nullptr) {
      executeBar_->setAllowed(remoteExecuteAllowed(info->ClientVersion(), 0, true));
    }
  }
  actions_.at(command::kRemoteExecuteView)->setChecked(executeBar_->present());
}

}  // namespace zel::viewer
