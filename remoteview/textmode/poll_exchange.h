// The exchange with a text-mode agent (session mode 2): one step per
// iteration of the session loop. The agent code for the video mode is made
// available, then the agent is polled with request/reply transactions that
// carry the operator's keys and mouse events and bring back the changed
// cells of its screen; polls slow down in steps while nothing changes and
// speed up again with input or change. A reply may send the session back to
// display orders. An exchange that cannot go on (no request link, agent
// code that cannot be sent, or no usable reply for the session's silence
// limit) ends the session with its message instead of leaving the view
// frozen.
#pragma once

#include <cstdint>

namespace zel::remoteview {
class ViewSession;
}

namespace zel::remoteview::textmode {

// Reads the agent's code page and architecture value (session start).
void startTextMode(ViewSession& session);
void exchangeStep(ViewSession& session);

// The agent code type a video mode needs.
uint8_t codeTypeForMode(uint8_t videoMode, uint16_t architecture);
bool isGraphicsMode(uint8_t videoMode, uint16_t architecture);

// The back-off's interval after `cycles` complete cycles without change
// from level 0 (for tests and the demo's figures).
struct BackOffLevel {
  uint32_t cyclesBeforeStep;
  uint32_t intervalAfterMs;
};
inline constexpr BackOffLevel kBackOff[] = {{18, 55}, {7, 110}, {4, 165}, {4, 330}, {3, 935}};

}  // namespace zel::remoteview::textmode
