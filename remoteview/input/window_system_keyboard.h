// The console keyboard of the window system the application runs on: on X11
// the lock lights are read and set through the keyboard extension (locking
// the Caps Lock and Num Lock modifiers, which makes no key event); on other
// platforms (the offscreen one of the tests) they are kept in memory.
#pragma once

#include <memory>

#include "remoteview/input/local_keyboard.h"

namespace zel::remoteview::input {

std::unique_ptr<LocalKeyboard> makeWindowSystemKeyboard();

}  // namespace zel::remoteview::input
