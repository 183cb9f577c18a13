/*
 * Implements the reply test: empty input never matches, and a request of two or more bytes needs a
 * reply of at least two.
 */
#include "proxy/datagram_reply.h"

namespace zel::proxy {

bool answersRequest(std::span<const uint8_t> request, std::span<const uint8_t> reply) {
  constexpr uint8_t kReplyBit = 0x80;
  if (request.empty() || reply.empty()) return false;
  if ((reply[0] & static_cast<uint8_t>(~kReplyBit)) != request[0]) return false;
  if (request.size() < 2) return true;
  return reply.size() >= 2 && reply[1] == request[1];
}

}  // namespace zel::proxy
