// The status bar's connection icon: 17 by 17 pixels, drawn here (not
// connected: a hollow grey ring; connected: a filled green disc).
#pragma once

#include <QPixmap>

namespace zel::viewer {

QPixmap connectionIcon(bool connected);

}  // namespace zel::viewer
