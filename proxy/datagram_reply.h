// Whether a datagram answers the pending request of the datagram request
// link: its first byte with bit 7 cleared and its second byte equal the
// request's first two bytes (bit 7 of the reply's first byte marks a reply and
// is not compared). A request of one byte is answered by a reply whose first
// byte matches.
#pragma once

#include <cstdint>
#include <span>

namespace zel::proxy {

bool answersRequest(std::span<const uint8_t> request, std::span<const uint8_t> reply);

}  // namespace zel::proxy
