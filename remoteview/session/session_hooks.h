// Work of the session loop that belongs to other parts of the control: the
// text-mode agent exchange, the frame-buffer surface and the clipboard
// binding. The defaults do nothing, so a session runs without them.
#pragma once

namespace zel::remoteview {

class ViewSession;

class SessionHooks {
 public:
  virtual ~SessionHooks() = default;
  // One step of the text-mode agent exchange (mode 2).
  virtual void textModeStep(ViewSession&) {}
  // The text-mode cursor blink, called at every iteration.
  virtual void textModeBlink(ViewSession&) {}
  // Discards the frame-buffer surface; true when there was one.
  virtual bool discardFrameBuffer(ViewSession&) { return false; }
  // Whether the clipboard library can be used.
  virtual bool clipboardAvailable() const { return false; }
  // Releases the caches of the later families (fonts, brushes, pens).
  virtual void releaseDrawingObjects(ViewSession&) {}
};

}  // namespace zel::remoteview
