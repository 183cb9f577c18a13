// Matches datagrams against requests as the datagram request link does.
// Input: a run of exchanges, each a u8 request length n and n request
// bytes, then a u8 reply length m and m reply bytes. The reply's first two
// bytes are given as their difference (XOR) from the request's first two, so
// that zero differences give a reply that answers, and single bit flips
// reach every way of not answering: the reply bit, another first byte,
// another second byte, a reply or request too short. Each answer is checked
// against the rule written out once more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "proxy/datagram_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The next u8-counted field of the input (shorter when the input ends).
std::span<const uint8_t> field(std::span<const uint8_t>& rest) {
  if (rest.empty()) return {};
  const size_t n = rest[0] < rest.size() - 1 ? rest[0] : rest.size() - 1;
  std::span<const uint8_t> f = rest.subspan(1, n);
  rest = rest.subspan(1 + n);
  return f;
}

bool expectedAnswer(std::span<const uint8_t> request, std::span<const uint8_t> reply) {
  if (request.empty() || reply.empty() || (reply[0] & 0x7F) != request[0]) return false;
  return request.size() < 2 || (reply.size() >= 2 && reply[1] == request[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> rest(data, size);
  std::vector<uint8_t> reply;
  while (!rest.empty()) {
    const std::span<const uint8_t> request = field(rest);
    const std::span<const uint8_t> given = field(rest);
    reply.assign(given.begin(), given.end());
    for (size_t i = 0; i < 2 && i < reply.size() && i < request.size(); ++i)
      reply[i] ^= request[i];
    if (zel::proxy::answersRequest(request, reply) != expectedAnswer(request, reply)) std::abort();
  }
  return 0;
}
