// Help in a settings dialog: a Help button beside OK and Cancel, and F1
// anywhere in the dialog that does not take the key itself (the hotkey
// fields record it), both open the viewer's help.
#pragma once

#include <functional>

class QDialog;

namespace zel::viewer {

// `dialog` must hold its OK and Cancel in a QDialogButtonBox.
void offerHelp(QDialog& dialog, std::function<void()> openHelp);

}  // namespace zel::viewer
