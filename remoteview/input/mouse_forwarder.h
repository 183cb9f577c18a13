// Turns the console's mouse actions over the screen window into mouse
// records for the agent: positions in remote-screen pixels (the view origin
// added, the view's scale undone), moves coalesced in the send buffer so
// that one flush carries at most one move, and a click that only focuses the
// window kept from the agent (the screen window's input filter decides that).
//
// Used on the user-interface thread.
#pragma once

#include <cstdint>

#include "gdi/geometry.h"

namespace zel::remoteview {
class ViewSession;
}

namespace zel::remoteview::input {

class MouseForwarder {
 public:
  explicit MouseForwarder(ViewSession& session);

  // Mouse messages, at a point of the window's client area (the picture's
  // top-left corner is 0, 0).
  void move(gdi::Point client);
  void leftDown(gdi::Point client);
  void leftDoubleClick(gdi::Point client);
  void leftUp(gdi::Point client);
  void rightDown(gdi::Point client);
  void rightUp(gdi::Point client);

  // The first move after the focus comes only counts.
  void focusGained() { moves_ = 0; }

  // Scales of the view in eighths (8: one remote pixel per window pixel);
  // the screen window sets the view's scale itself.
  void setScale(int32_t horizontal, int32_t vertical);

  // One mouse event of the record (1 move, 2/4 left down/up, 8/16 right
  // down/up) at a client point.
  void mouseEvent(uint8_t event, gdi::Point client);

 private:
  bool takesInput() const;

  ViewSession& session_;
  uint32_t moves_ = 0;
  bool lastKnown_ = false;
  gdi::Point last_;
};

}  // namespace zel::remoteview::input
