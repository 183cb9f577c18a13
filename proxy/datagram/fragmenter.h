// Cutting a message into the fragments of data datagrams: at most 508 bytes
// each, 492 when each is sealed. The first carries kFirst, every one but the
// last kMore.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zel::proxy::datagram {

struct FragmentPlan {
  size_t offset = 0;
  size_t length = 0;
  uint8_t flags = 0;
};

// Nothing for an empty message.
std::vector<FragmentPlan> planFragments(size_t messageLength, bool sealed);

}  // namespace zel::proxy::datagram
