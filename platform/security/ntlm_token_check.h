// Checks of the NTLM challenge message a peer sends, made before the
// mechanism sees it: the mechanism trusts its input further than a hostile
// peer deserves. The message: "NTLMSSP\0", u32 type 2, the target name field
// (u16 length, u16 room, u32 offset), u32 flags, 8 bytes of challenge, 8
// reserved bytes, the target information field (same shape), then possibly
// an 8-byte version; the fields' bytes lie inside the message, the target
// name is not empty (the mechanism cannot do without one), and the
// target information is a list of (u16 id, u16 length, value) pairs, each id
// at most once, ended by an id 0 of length 0.
#pragma once

#include <cstdint>
#include <span>

namespace zel::security {

bool wellFormedChallenge(std::span<const uint8_t> message);

}  // namespace zel::security
