// Matches arbitrary datagrams against arbitrary requests: the first byte
// says how many of the following bytes are the request, the rest is the
// datagram. Checks the answer against the rule written out once more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "proxy/datagram_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::span<const uint8_t> rest(data + 1, size - 1);
  size_t split = data[0] < rest.size() ? data[0] : rest.size();
  std::span<const uint8_t> request = rest.first(split);
  std::span<const uint8_t> reply = rest.subspan(split);
  bool answers = zel::proxy::answersRequest(request, reply);
  bool expected = !request.empty() && !reply.empty() && (reply[0] & 0x7F) == request[0] &&
                  (request.size() < 2 || (reply.size() >= 2 && reply[1] == request[1]));
  if (answers != expected) std::abort();
  return 0;
}
