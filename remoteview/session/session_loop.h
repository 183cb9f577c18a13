// The session thread's loop: receive a message, dispatch it, flush the
// upstream records, once per iteration, in the mode the agent asks for
// (display orders, or the text-mode exchange), with the notifications of the
// transport (view reset, session end) and the flags that orders and the
// control set (re-initialise, stop, agent switch).
#pragma once

namespace zel::remoteview {

class ViewSession;

// Reads the agent's OS type and enters the first mode (text mode for OS type
// 16, else display orders) with the drawing state to be built.
void startSession(ViewSession& session);

// One iteration; false when the loop is to end.
bool sessionLoopStep(ViewSession& session);

// What the loop does when it ends: tells the windows and releases the
// container dictionary.
void endSessionLoop(ViewSession& session);

// startSession, iterations while the stop flag is clear, endSessionLoop.
void runSessionLoop(ViewSession& session);

// Builds the drawing state anew (first iteration in display-order mode, and
// after a view reset): palette, caches, session parameters, offscreen bitmap.
void reinitialiseDrawing(ViewSession& session);

// Appends the session-parameter record for the session's display, names,
// transport and settings.
void appendSessionParams(ViewSession& session);

}  // namespace zel::remoteview
