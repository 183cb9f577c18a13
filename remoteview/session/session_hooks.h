// Work of the session loop that belongs to other parts of the control: the
// clipboard binding and input forwarding. The defaults do nothing, so a
// session runs without them.
#pragma once

#include <cstdint>
#include <span>

namespace zel::remoteview {

class ViewSession;
namespace input {
class KeyboardForwarder;
}

class SessionHooks {
 public:
  virtual ~SessionHooks() = default;
  // Whether the clipboard library can be used.
  virtual bool clipboardAvailable() const { return false; }
  // Releases the caches of the later families (fonts, brushes, pens).
  virtual void releaseDrawingObjects(ViewSession&) {}
  // Clipboard data from the agent (order 199, the whole order).
  virtual void clipboardData(ViewSession&, std::span<const uint8_t>) {}
  // The session's keyboard forwarding, for the lock-light and keyboard
  // orders; null when keys are not forwarded.
  virtual input::KeyboardForwarder* keyboard() { return nullptr; }
};

}  // namespace zel::remoteview
