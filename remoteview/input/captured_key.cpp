// Keys the keyboard filter captured: the same rules as the window's keys,
// with the prefix the filter reported and the modifiers of the local key
// state.
#include "platform/system/tick_count.h"
#include "remoteview/input/key_codes.h"
#include "remoteview/input/keyboard_forwarder.h"
#include "remoteview/session/view_session.h"

namespace zel::remoteview::input {

void KeyboardForwarder::capturedKey(bool release, uint8_t virtualKey, uint8_t scanCode,
                                    uint8_t prefixScan) {
  session_.screen.viewActive = true;
  lastInputTick_ = system::tickCount();
  const KeyMessage m{release, virtualKey, scanCode, prefixScan != 0, state_.modifiers(), false};
  if (!release && hotkeyConsumed(m)) return;
  if (release && hotkeyKeys_.test(virtualKey)) {
    hotkeyKeys_.reset(virtualKey);
    return;
  }
  prefixScan_ = prefixScan != 0 ? prefixScan : kScanExtendedPrefix;
  keyEvent(uint16_t(virtualKey | (release ? kKeyReleaseBit : 0)), scanCode, prefixScan != 0);
  prefixScan_ = kScanExtendedPrefix;
}

}  // namespace zel::remoteview::input
