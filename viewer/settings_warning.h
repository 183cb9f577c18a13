// The one warning an operator gets when the viewer's settings cannot be kept:
// neither the machine's hive nor the user's overlay of it may be written
// (registry.h), so options, hotkeys, recent addresses and placement would be
// lost without a word.
#pragma once

class QWidget;

namespace zel::viewer {

// Shows, once per run, a message box owned by `owner` that does not block,
// when the settings cannot be saved. True when it warned now.
bool warnWhenSettingsCannotBeSaved(QWidget* owner);

// A save that failed all the same: the same warning, once per run, on
// standard error when there is no window to own a box.
void warnSettingsNotSaved(QWidget* owner);

}  // namespace zel::viewer
