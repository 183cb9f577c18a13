// Keyframes of a session's screen: the offscreen picture taken into a
// keyframe payload, and a keyframe put back into a session as its screen.
#pragma once

#include <cstdint>
#include <vector>

#include "remoteview/recording/recording_format.h"

namespace zel::remoteview {
class ViewSession;
}

namespace zel::remoteview::recording {

// The session's offscreen picture as a keyframe payload (taken under the
// drawing mutex); empty while the session has none.
std::vector<uint8_t> captureKeyframe(ViewSession& session);

// Makes the session's screen the keyframe's picture: written into the
// screen it has when that is of the keyframe's size, else into a new one
// made as a screen size order makes it. False when the session could not
// make a screen of that size.
bool restoreKeyframe(ViewSession& session, const KeyframePixels& keyframe);

}  // namespace zel::remoteview::recording
