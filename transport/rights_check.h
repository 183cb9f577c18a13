// The last step of a connect: the agent must grant the channel's right, and
// where the agent's user must consent, that user is asked, unless a grant
// for the channel is recent (20 seconds) or was given for good.
#pragma once

#include <cstdint>

#include "shared/session_area.h"
#include "transport/session_channel.h"

namespace zel::transport {

// A grant is honoured while less than this many milliseconds have passed.
inline constexpr uint32_t kGrantLifetimeMs = 20001;

// 0 when the channel may be used; -9 without the right; -12 denied, -13
// timed out at the agent, -14 cancelled, -1 for every other end of the prompt.
// `answer` receives the prompt's own end (a permission status; 0 when the
// user was not asked).
int32_t checkRightsAndPermission(SessionChannel& handle, void* owner, int32_t& answer);

// The session message that tells why the rights step failed with `code`
// after the prompt ended with `answer`.
uint32_t rightsFailureText(int32_t code, int32_t answer);

// Whether the agent's user must be asked before `channel` is used now; a
// handle made without permission prompts (`noPrompt`) never asks.
bool permissionNeeded(const shared::SessionArea& area, int32_t channel, bool noPrompt,
                      uint32_t now);

// Records the end of a prompt in the grant slots; the connect result for it.
int32_t recordPermissionAnswer(shared::SessionArea& area, int32_t channel, int32_t status,
                               uint32_t now);

}  // namespace zel::transport
