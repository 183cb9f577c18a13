// What the session thread tells the screen window and the control. Every
// call comes from the session thread and must not wait for the user-interface
// thread: an implementation posts the work there (a queued call) and returns.
// A session without a window uses NullViewHost.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gdi/geometry.h"
#include "remoteview/surface/cursor_shape.h"

namespace zel::remoteview {

// The window messages the session posts, by their numbers.
enum class WindowMessage : uint32_t {
  SuperMaximize = 1025,   // wParam -1: turn off; other values toggle
  CloseNotice = 1134,     // the notice's display time has run out
  SessionEnded = 1224,    // to the control window
  ClipboardStart = 1227,  // to the control window
  ClipboardReady = 1228,  // order 198
  InactivityEnd = 1229,   // order 202
  HostCommand = 2002,     // sub-command in wParam
};

inline constexpr intptr_t kHostRecalculateFrame = 1130;

class ViewHost {
 public:
  virtual ~ViewHost() = default;
  // A message for the screen window or the control window.
  virtual void post(WindowMessage message, intptr_t wParam = 0, intptr_t lParam = 0) = 0;
  // Window pixels in `clientRect` changed; show them.
  virtual void windowDrawn(const gdi::Rect& clientRect) = 0;
  // The current cursor changed (null: the standard arrow). Shapes are never
  // changed once made, so the window may keep the pointer.
  virtual void cursorChanged(std::shared_ptr<const CursorShape> shape) = 0;
  // Moves the local pointer to a screen point (a synthetic move that input
  // forwarding must ignore).
  virtual void movePointer(gdi::Point screenPoint) = 0;
  // The status line of the window.
  virtual void showStatus(const std::string& text) = 0;
  // Shows the window maximised again (after a screen-size order).
  virtual void restoreMaximized() = 0;
};

class NullViewHost final : public ViewHost {
 public:
  void post(WindowMessage, intptr_t, intptr_t) override {}
  void windowDrawn(const gdi::Rect&) override {}
  void cursorChanged(std::shared_ptr<const CursorShape>) override {}
  void movePointer(gdi::Point) override {}
  void showStatus(const std::string&) override {}
  void restoreMaximized() override {}
};

}  // namespace zel::remoteview
